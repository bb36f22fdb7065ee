// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement grid over a data file: columns, reading rows on demand,
// remark editing (never lost, whatever the table does meanwhile), single-row
// deletion, clearing, the table's change notices as model signals, the row
// indicator, and the suspension of its view updates.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QValidator>
#include <filesystem>

#include "files/data_file_controller.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "support/files.h"
#include "support/measurements.h"
#include "support/qt/application.h"
#include "support/qt/typing.h"
#include "view/grid_model.h"
#include "view/grid_view.h"

namespace ionlog {
namespace {

// The sample row with a trailing blank in VALUE and texts of the meter's own.
MeasurementRecord Row(int index) {
  // The index shows up in the value, "2.00 " for 2. It does not fix the number the grid shows,
  // since appending numbers the rows afresh once the table has been cleared.
  MeasurementRecord record = test::SampleMeasurement(index);
  record.ion = "K⁺";
  record.value = std::to_string(index) + ".00 ";
  record.t = "23.25 °C";
  return record;
}

// One table, model and view work together as in the program, with the model tester watching each
// signal. Keys and clicks go to the view, changes by the polling side go to the table or through
// Poll, and results are read from the model or straight from the file.
class GridTest : public ::testing::Test {
 protected:
  GridTest() {
    // Widgets can only be created once the application object exists.
    test::TestApplication();
    path_ = folder_.File("grid.dbf");
    NewDataFile(table_, host_, path_);
    model_ = std::make_unique<GridModel>(table_, DefaultGridColumns());
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model_.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view_ = std::make_unique<GridView>(*model_);
    // The view asks and reports through these callbacks, so a test decides the answer and can look
    // at the texts afterwards. asking_ is emptied before it is called and therefore runs for one
    // question only.
    view_->SetPrompts({[this](QWidget*, const QString& question) {
                         questions_.push_back(question);
                         if (asking_) std::exchange(asking_, nullptr)();
                         return answer_;
                       },
                       [this](QWidget*, const QString& message) { errors_.push_back(message); }});
    // The tests click at cell positions and count on 60 rows being more than fit, so the view has
    // to be shown, and at a fixed size.
    view_->resize(900, 400);
    view_->show();
  }
  // Taken down in reverse order: the view and the tester refer to the model, and the model to the
  // table. The table is closed last, when no model is left to receive its notice.
  ~GridTest() override {
    view_.reset();
    tester_.reset();
    model_.reset();
    table_.Close();
  }

  void AddRows(int count) {
    for (int i = 0; i < count; ++i) AppendMeasurement(table_, Row(next_++));
  }
  // Rows arriving as the polling worker hands them over: each stored while the
  // view's updates are suspended, then shown.
  void Poll(int count) {
    for (int i = 0; i < count; ++i) {
      // The suspension lasts for one row, as each pass ends its scope. ShowNewRows is called while
      // it still holds, so the row appears before the updates are resumed.
      const ViewUpdateSuspension suspended(table_);
      AppendMeasurement(table_, Row(next_++));
      model_->ShowNewRows();
    }
  }
  // An unknown field gives a text of its own, so a misspelt name fails a check even where an empty
  // cell is expected.
  QString Cell(int row, const char* field) const {
    for (int column = 0; column < model_->columnCount(); ++column) {
      if (model_->Columns()[column].field_name == field) {
        return model_->index(row, column).data().toString();
      }
    }
    return "no such column";
  }
  // This is the model's column, which stays the same when the operator moves titles about; -1
  // means there is none.
  int Column(const char* field) const {
    for (int column = 0; column < model_->columnCount(); ++column) {
      if (model_->Columns()[column].field_name == field) return column;
    }
    return -1;
  }
  void CtrlDelete(int row) {
    view_->setCurrentIndex(model_->index(row, 0));
    QTest::keyClick(view_.get(), Qt::Key_Delete, Qt::ControlModifier);
  }
  // Types text into the remark of row as the operator does, without Enter;
  // returns the open editor.
  QLineEdit* TypeRemark(int row, const QString& text) {
    // Qt deletes a closed editor later, through a posted event. Delivering it first keeps a search
    // for the open editor from finding an old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier editors
    return test::TypeIntoCell(*view_, model_->index(row, Column("NOTE")), text);
  }
  // Counts records in the file from 1, with those marked deleted included. After a deletion or a
  // clear it therefore differs from both the grid's row and the number in N.
  std::string NoteInFile(int n) const { return test::NoteInFile(path_, n); }

  test::TempDir folder_;
  std::string path_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
  std::unique_ptr<GridModel> model_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
  std::unique_ptr<GridView> view_;
  std::vector<QString> questions_;
  std::vector<QString> errors_;
  bool answer_ = true;
  std::function<void()> asking_;  // what happens while the question is open
  // Goes on counting through a clear, unlike the N column.
  int next_ = 1;
};

TEST_F(GridTest, ThirteenColumnsWithTitlesWidthsAndOrder) {
  const std::vector<GridColumn> shown = view_->DisplayColumns();
  const std::vector<GridColumn> defaults = DefaultGridColumns();
  ASSERT_EQ(shown.size(), 13u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].field_name, defaults[i].field_name);
    EXPECT_EQ(shown[i].width, defaults[i].width);
    EXPECT_EQ(model_->headerData(int(i), Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              defaults[i].title);
  }
  EXPECT_EQ(shown[6].field_name, "UNIT") << "UNIT follows VALUE in the grid";
  EXPECT_TRUE(model_->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole)
                  .value<Qt::Alignment>()
                  .testFlag(Qt::AlignHCenter));
  EXPECT_TRUE(view_->horizontalHeader()->font().bold());
}

// The exports take their columns from DisplayColumns, so it must report the order and widths on
// screen, not the defaults.
TEST_F(GridTest, MovedAndResizedColumnsAreWhatTheExportsGet) {
  QHeaderView* titles = view_->horizontalHeader();
  EXPECT_TRUE(titles->sectionsMovable());
  // moveSection takes positions on screen while Column gives the model's column. The two agree
  // here because nothing has been moved yet.
  titles->moveSection(Column("NOTE"), 0);
  // The width is set by the model's column, so N is still found after the move has put it second
  // on screen.
  view_->setColumnWidth(Column("N"), 44);
  const std::vector<GridColumn> shown = view_->DisplayColumns();
  EXPECT_EQ(shown[0].field_name, "NOTE");
  EXPECT_EQ(shown[1].field_name, "N");
  EXPECT_EQ(shown[1].width, 44);
}

TEST_F(GridTest, RowsAreReadFromTheTableAndNumbersAlignRight) {
  AddRows(3);
  ASSERT_EQ(model_->rowCount(), 3);
  EXPECT_EQ(Cell(0, "N"), "1");
  EXPECT_EQ(Cell(2, "N"), "3");
  EXPECT_EQ(Cell(1, "ION"), "K⁺");
  EXPECT_EQ(Cell(1, "T"), "23.25 °C");
  EXPECT_EQ(Cell(1, "NOTE"), "") << "a polled row's two blanks read as empty";
  EXPECT_TRUE(model_->index(0, Column("N"))
                  .data(Qt::TextAlignmentRole)
                  .value<Qt::Alignment>()
                  .testFlag(Qt::AlignRight));
  EXPECT_EQ(view_->currentIndex().row(), 2) << "the grid follows the newest row";
}

// Five digits of № in its 30 pixels: drawn whole (condensed), not cut to "1…".
TEST_F(GridTest, AFiveDigitNumberShowsWhole) {
  AddRows(2);
  // Written straight into the field, since appending that many rows would take long.
  table_.SetRowField(1, "N", "12345");
  ASSERT_EQ(Cell(1, "N"), "12345");
  const QRect cell = view_->visualRect(model_->index(1, Column("N")));
  // A wider cell would hold the digits without condensing, and the test would prove nothing.
  ASSERT_LE(cell.width(), 30);
  // The cell drawn as the grid draws it, unselected, on white.
  QImage image(cell.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(view_->viewport());
    option.rect = image.rect();
    option.font = view_->font();
    option.widget = view_.get();
    // A selected cell may be painted with a dark background, which would count as ink.
    option.state &= ~QStyle::State_Selected;
    view_->itemDelegate()->paint(&painter, option, model_->index(1, Column("N")));
  }
  // A digit stands in the middle of the cell, its full height inked; cut to
  // "1…5" only the ellipsis' dots would be there.
  int inked_rows = 0;
  for (int y = 0; y < image.height(); ++y) {
    bool inked = false;
    // Only the middle third is examined, because a shortened text would still have whole digits at
    // the sides.
    for (int x = image.width() / 3; x < 2 * image.width() / 3; ++x) {
      inked = inked || qGray(image.pixel(x, y)) < 128;
    }
    inked_rows += inked;
  }
  EXPECT_GE(inked_rows, 5);
}

// The rule is tested on three ways in: the model's flags, typing over a cell, and setData called
// directly. The last matters because it does not pass through the view and its flags.
TEST_F(GridTest, OnlyTheRemarkTakesTyping) {
  AddRows(2);
  for (int column = 0; column < model_->columnCount(); ++column) {
    const bool note = model_->Columns()[column].field_name == "NOTE";
    EXPECT_EQ(model_->flags(model_->index(0, column)).testFlag(Qt::ItemIsEditable), note);
  }
  view_->setCurrentIndex(model_->index(0, Column("VALUE")));
  QTest::keyClicks(view_.get(), "99");
  EXPECT_EQ(view_->findChild<QLineEdit*>(), nullptr) << "no editor opens";
  EXPECT_EQ(Cell(0, "VALUE"), "1.00");
  EXPECT_FALSE(model_->setData(model_->index(0, Column("ION")), "Na⁺", Qt::EditRole));
  EXPECT_EQ(Cell(0, "ION"), "K⁺");

  view_->setCurrentIndex(model_->index(1, Column("NOTE")));
  QTest::keyClick(view_.get(), Qt::Key_P);  // the first key opens the editor with it
  auto* editor = view_->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "robe 1");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the editor commits on the next turn of the loop
  EXPECT_EQ(Cell(1, "NOTE"), "probe 1");
  EXPECT_EQ(model_->rowCount(), 2) << "typing adds no row";
  EXPECT_EQ(table_.RecordCount(), 2);
}

// The text mixes Cyrillic, the № sign and a degree sign. Closing the table first makes sure the
// remark comes back from the file and not from memory.
TEST_F(GridTest, ACyrillicRemarkSurvivesCloseAndReopen) {
  AddRows(2);
  const QString remark = "Контрольный раствор №2, t=25 °C";
  ASSERT_TRUE(model_->setData(model_->index(1, Column("NOTE")), remark, Qt::EditRole));
  table_.Close();
  EXPECT_EQ(model_->rowCount(), 0);
  OpenDataFile(table_, host_, path_);
  ASSERT_EQ(model_->rowCount(), 2);
  EXPECT_EQ(Cell(1, "NOTE"), remark);
}

// The field holds 255 bytes and the letter takes two. 127 letters make 254 bytes and one more
// would make 256, so the last byte stays unused rather than holding half a character. The model
// cuts such a text and still reports success.
TEST_F(GridTest, ALongRemarkIsCutToTheFieldWithoutSplittingACharacter) {
  AddRows(1);
  const QString remark = QString("ж").repeated(200);  // 400 bytes of UTF-8
  ASSERT_TRUE(model_->setData(model_->index(0, Column("NOTE")), remark, Qt::EditRole));
  const QString stored = Cell(0, "NOTE");
  EXPECT_EQ(stored, QString("ж").repeated(127));
  EXPECT_EQ(stored.toUtf8().size(), 254);
}

// The limit is counted in bytes, so a limit on characters would not do: 127 two-byte letters and
// an "a" make exactly 255 and pass, while 128 letters make 256 and are refused, though they are
// far fewer than 255 characters.
TEST_F(GridTest, TheRemarkEditorRefusesTypingBeyondTheFieldsBytes) {
  AddRows(1);
  view_->setCurrentIndex(model_->index(0, Column("NOTE")));
  QTest::keyClick(view_.get(), Qt::Key_A);
  auto* editor = view_->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->validator(), nullptr);
  struct Case {
    QString text;
    bool accepted;
  };
  const Case cases[] = {{QString(255, 'a'), true},
                        {QString(256, 'a'), false},
                        {QString("ж").repeated(127) + "a", true},
                        {QString("ж").repeated(128), false}};
  for (const Case& c : cases) {
    // The validator takes its text by a reference it may change, so it gets a copy.
    QString text = c.text;
    int position = 0;
    EXPECT_EQ(editor->validator()->validate(text, position) == QValidator::Acceptable, c.accepted)
        << text.toUtf8().size() << " bytes";
  }
}

// The question names the row by number, time and value, so the operator can see what would go.
// Refused, it changes nothing; accepted, row 2 leaves the grid, row 3 moves up and becomes
// current, and the record count stays 3.
TEST_F(GridTest, CtrlDeleteAsksAndDeletesOnlyOnOk) {
  AddRows(3);
  answer_ = false;
  CtrlDelete(1);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "Delete record?\n\n№ 2, 14:05:34, 2.00 мг/дм³") << "the row asked about";
  EXPECT_EQ(model_->rowCount(), 3);

  answer_ = true;
  CtrlDelete(1);
  EXPECT_EQ(model_->rowCount(), 2);
  EXPECT_EQ(Cell(0, "N"), "1");
  EXPECT_EQ(Cell(1, "N"), "3");
  EXPECT_EQ(table_.RecordCount(), 3) << "the record stays in the file, marked deleted";
  EXPECT_EQ(view_->currentIndex().row(), 1);
  EXPECT_TRUE(errors_.empty());
}

// While polling, the operator's chosen row is the one Ctrl+Delete asks about
// and deletes, and the one a remark typed after the click goes into.
TEST_F(GridTest, DuringPollingDeleteAndRemarkLandOnTheRowTheOperatorChose) {
  // With eight rows, the click picks N 4 at row 3. Two rows arrive and the choice must hold:
  // deleting leaves 9 of the 10 rows, with N 5 now at row 3.
  AddRows(8);
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view_->visualRect(model_->index(3, Column("VALUE"))).center());
  Poll(2);
  ASSERT_EQ(view_->currentIndex().row(), 3);
  QTest::keyClick(view_.get(), Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "Delete record?\n\n№ 4, 14:05:34, 4.00 мг/дм³");
  EXPECT_EQ(model_->rowCount(), 9);
  EXPECT_EQ(Cell(3, "N"), "5") << "N 4 deleted, not the newest row";
  EXPECT_EQ(Cell(8, "N"), "10");
  EXPECT_EQ(view_->currentIndex().row(), 3) << "the next row takes its place";

  // A remark typed after clicking its cell, while rows keep arriving.
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view_->visualRect(model_->index(1, Column("NOTE"))).center());
  Poll(1);
  QTest::keyClick(view_.get(), Qt::Key_P);  // opens the editor with a "p"
  auto* editor = view_->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // A second row arrives while the editor holds only "p". The rest of the word must still go into
  // the same editor and row, so the file has the whole "probe" in record 2.
  Poll(1);
  QTest::keyClicks(editor, "robe");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(NoteInFile(2), "probe");
  EXPECT_EQ(NoteInFile(11), "");
  EXPECT_EQ(NoteInFile(12), "");

  // A question still open while rows arrive deletes the row it names.
  answer_ = true;
  view_->setCurrentIndex(model_->index(0, 0));
  // Two rows arrive between the question and its answer. The deletion has to hold on to the row
  // named, not look up the current row again: 11 rows plus 2 less 1 leaves 12.
  asking_ = [this] { Poll(2); };
  QTest::keyClick(view_.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(questions_.back().endsWith("№ 1, 14:05:34, 1.00 мг/дм³"));
  EXPECT_EQ(Cell(0, "N"), "2");
  EXPECT_EQ(model_->rowCount(), 12);
  EXPECT_TRUE(errors_.empty());
}

// The grid follows new rows from the last row only; away from it the chosen
// row and the marked rows stay, and the grid scrolls only when its end is in view.
TEST_F(GridTest, TheGridFollowsNewRowsOnlyFromTheLastRow) {
  struct Case {
    const char* what;
    std::function<void()> gesture;
    int current_after;  // -1: the new last row
    bool scrolled_to_end;
  };
  // The operator's click on a row, with the grid scrolled to its top or end first.
  const auto click = [this](int row, bool at_end) {
    // The row must be in view before the click, because the click goes to the row's place on
    // screen.
    at_end ? view_->scrollToBottom() : view_->scrollToTop();
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view_->visualRect(model_->index(row, 0)).center());
  };
  const Case cases[] = {
      {"at the last row", [&] { click(59, true); }, -1, true},
      {"back at the last row",
       [&] {
         click(5, false);
         click(59, true);
       },
       -1, true},
      {"a row clicked with the end in view", [&] { click(57, true); }, 57, true},
      {"a row clicked far from the end", [&] { click(5, false); }, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddRows(60);
    QCoreApplication::processEvents();
    c.gesture();
    QCoreApplication::processEvents();
    const int first_shown = view_->rowAt(0);
    Poll(3);
    QCoreApplication::processEvents();
    const int last = model_->rowCount() - 1;
    EXPECT_EQ(view_->currentIndex().row(), c.current_after < 0 ? last : c.current_after);
    // Exactly one row is marked, the current one. Following must move the mark along and not add
    // to it.
    EXPECT_EQ(view_->selectionModel()->selectedRows(),
              QModelIndexList{model_->index(view_->currentIndex().row(), 0)});
    EXPECT_EQ(view_->FollowingTail(), c.current_after < 0);
    const QRect viewport = view_->viewport()->rect();
    EXPECT_EQ(viewport.intersects(view_->visualRect(model_->index(last, 0))), c.scrolled_to_end);
    if (!c.scrolled_to_end) {
      EXPECT_EQ(view_->rowAt(0), first_shown);
    }
    // Each case needs rows 0 to 59 again, so the grid is emptied between them.
    ClearRows(table_);
  }
}

// Clearing marks the records deleted and keeps them in the file, so the count stays 5 and becomes
// 6 with the next row. That row is the sixth made here, yet N starts at 1 again.
TEST_F(GridTest, ClearEmptiesTheGridAndNumberingStartsAgain) {
  AddRows(5);
  ClearRows(table_);
  EXPECT_EQ(model_->rowCount(), 0);
  EXPECT_EQ(table_.RecordCount(), 5);
  EXPECT_FALSE(table_.ControlsDisabled());
  AddRows(1);
  ASSERT_EQ(model_->rowCount(), 1);
  EXPECT_EQ(Cell(0, "N"), "1");

  ClearRows(table_);
  ClearRows(table_);  // an empty table: nothing happens
  EXPECT_EQ(table_.RecordCount(), 6);
}

// Clearing suspends the view's updates while it works. The exception must not leave them
// suspended, or the grid would show no more changes.
TEST_F(GridTest, ClearOnAClosedTableFailsAndResumesTheUpdates) {
  table_.Close();
  try {
    ClearRows(table_);
    FAIL() << "a closed table cannot be cleared";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Operation cannot be performed on an inactive dataset");
  }
  EXPECT_FALSE(table_.ControlsDisabled());
}

// Resuming reports the three waiting rows in one signal, rows 2 to 4, and then takes over the
// table's cursor. That is why First is called before: without it the cursor would not be at row 0.
TEST_F(GridTest, WhileSuspendedTheGridShowsNothingNewUntilResumed) {
  AddRows(2);
  QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
  table_.DisableControls();
  AddRows(3);
  EXPECT_EQ(model_->rowCount(), 2);
  EXPECT_EQ(inserted.count(), 0);
  table_.First();
  table_.EnableControls();
  EXPECT_EQ(model_->rowCount(), 5);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(view_->currentIndex().row(), 0) << "the table's cursor is the grid's current row";
}

// Row counts follow whichever file the table has open: 0 in the new file, 4 again in the first. On
// the closed table an index is invalid and its data is an empty value.
TEST_F(GridTest, OpeningAnotherFileOrClosingResetsTheGrid) {
  AddRows(4);
  const std::string other = folder_.File("other.dbf");
  NewDataFile(table_, host_, other);
  EXPECT_EQ(model_->rowCount(), 0);
  AddRows(1);
  OpenDataFile(table_, host_, path_);
  EXPECT_EQ(model_->rowCount(), 4);
  CloseDataFile(table_);
  EXPECT_EQ(model_->rowCount(), 0);
  EXPECT_EQ(model_->index(0, 0).data(), QVariant());
}

// Before the table moves, the typed text is handed in and stored, while the editor stays open on
// its row. Enter then stores the text as it stands, "Проба 2", over the first version.
TEST_F(GridTest, ARemarkBeingTypedLandsInItsRowWhateverTheTableDoesMeanwhile) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"rows appended while the grid follows them", [this] { AddRows(3); }},
      {"rows appended while the view is suspended, as during a poll",
       [this] {
         const ViewUpdateSuspension locked(table_);
         for (int i = 0; i < 3; ++i) {
           AddRows(1);
           model_->ShowNewRows();
         }
       }},
      {"a row deleted above it", [this] { model_->DeleteRow(0); }},
      {"the cursor moved elsewhere", [this] { table_.Last(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddRows(3);
    // The last row but one, so it is neither the row a following grid sits on nor the row 0 that
    // one case deletes.
    const int row = model_->rowCount() - 2;
    const std::int64_t record = table_.RecordCount() - 1;  // the record of that row
    QLineEdit* editor = TypeRemark(row, "Проба");
    ASSERT_NE(editor, nullptr);
    c.meanwhile();
    EXPECT_EQ(NoteInFile(int(record)), "Проба") << "stored when the table moved";
    ASSERT_EQ(view_->findChild<QLineEdit*>(), editor) << "the editor stays open";
    // Asked for afresh because a deletion above moves the row: typed at row 1, the remark is at
    // row 0 afterwards.
    const int row_now = view_->currentIndex().row();
    EXPECT_EQ(model_->index(row_now, Column("NOTE")).data().toString(), "Проба")
        << "the editor stays on its row";
    QTest::keyClicks(editor, " 2");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(NoteInFile(int(record)), "Проба 2");
    // Only after the closed editor has really been deleted can the search below come back empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view_->findChild<QLineEdit*>(), nullptr);
    ClearRows(table_);
  }
  EXPECT_TRUE(errors_.empty());
}

// While polling, the grid follows each new row and scrolls: a double-click on
// a remark opens the editor on the row that was under the pointer at the
// press, although a row arrived between the press and the editor.
TEST_F(GridTest, ADoubleClickedRemarkOpensOnTheRowUnderThePointerAtThePress) {
  AddRows(60);  // many more than the grid shows
  view_->setCurrentIndex(model_->index(model_->rowCount() - 1, 0));
  view_->scrollToBottom();
  QCoreApplication::processEvents();
  // Row 57 of 60, close enough to the end to be in view once the grid is scrolled down.
  const int row = model_->rowCount() - 3;
  const QModelIndex target = model_->index(row, Column("NOTE"));
  const QPoint at = view_->visualRect(target).center();
  QWidget* viewport = view_->viewport();
  // A double-click as the system delivers it: press, release, press and the
  // double-click event, release.
  auto send = [&](QEvent::Type type, quint64 time) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    // The times are set by hand so that the second press follows the first after 150 milliseconds,
    // however slowly the test runs.
    event.setTimestamp(time);
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, 1000);
  send(QEvent::MouseButtonRelease, 1050);
  AddRows(1);  // the grid follows it and scrolls by a row
  view_->scrollToBottom();  // as it does wherever its end was in view
  QCoreApplication::processEvents();
  // Without the scroll the pointer would still be over the same row, and the case would not be
  // tested.
  ASSERT_NE(view_->indexAt(at).row(), row) << "the grid did not scroll under the pointer";
  send(QEvent::MouseButtonPress, 1150);
  send(QEvent::MouseButtonDblClick, 1150);
  send(QEvent::MouseButtonRelease, 1200);
  auto* editor = view_->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "no editor opened";
  EXPECT_EQ(view_->currentIndex(), target);
  QTest::keyClicks(editor, "probe");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  // There are no deleted records here, so row 57 is record 58. Record 59 belongs to the row that
  // had moved under the pointer, which must stay untouched.
  EXPECT_EQ(NoteInFile(row + 1), "probe");
  EXPECT_EQ(NoteInFile(row + 2), "");
}

// Escape discards the typed remark, also when a row arrived meanwhile and the
// editor handed its text in; Enter keeps it.
TEST_F(GridTest, EscapeDiscardsARemarkHandedInWhileARowArrived) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "Enter");
    AddRows(2);
    // The record is noted before the poll adds another. Nothing is deleted in this test, so its
    // row in the grid is this number less one.
    const int record = int(table_.RecordCount());
    QLineEdit* editor = TypeRemark(model_->rowCount() - 1, "Проба");
    ASSERT_NE(editor, nullptr);
    Poll(1);
    ASSERT_EQ(NoteInFile(record), "Проба") << "handed in as the row arrived";
    QTest::keyClick(editor, escape ? Qt::Key_Escape : Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(NoteInFile(record), escape ? "" : "Проба");
    EXPECT_EQ(Cell(record - 1, "NOTE"), escape ? "" : "Проба");
  }
  EXPECT_TRUE(errors_.empty());
}

// In each case the row disappears from the grid while its editor is open. The text has to be
// stored first, since afterwards the table no longer offers the row to write to.
TEST_F(GridTest, ARemarkBeingTypedIsStoredBeforeClearAndClose) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    int rows_after;
  };
  const Case cases[] = {
      {"Clear", [this] { ClearRows(table_); }, 0},
      {"Close", [this] { CloseDataFile(table_); }, 0},
      {"another file opened", [this] { NewDataFile(table_, host_, path_ + "2"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left the table closed or on another file. Opening it again brings
    // back no cleared rows, but their records still count, which is why the record is taken from
    // RecordCount.
    OpenDataFile(table_, host_, path_);
    AddRows(2);
    const int record = int(table_.RecordCount());
    ASSERT_NE(TypeRemark(model_->rowCount() - 1, "Пояснение к пробе"), nullptr);
    c.meanwhile();
    // Read from the first file by its path, even when the table has already gone on to another
    // one.
    EXPECT_EQ(NoteInFile(record), "Пояснение к пробе");
    EXPECT_EQ(model_->rowCount(), c.rows_after);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view_->findChild<QLineEdit*>(), nullptr) << "the editor went with its row";
  }
}

TEST_F(GridTest, TheTablesNoticesBecomeTheMatchingModelSignals) {
  // The model tester of the fixture checks every signal against the model.
  QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model_.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
  // For inserted and removed rows argument 1 is the first row and argument 2 the last; argument 0
  // is the parent.
  auto last = [](const QSignalSpy& spy, int argument) { return spy.back().at(argument).toInt(); };

  AddRows(3);
  ASSERT_EQ(inserted.count(), 3);
  EXPECT_EQ(last(inserted, 1), 2);
  EXPECT_EQ(model_->rowCount(), 3);

  ASSERT_TRUE(model_->setData(model_->index(1, Column("NOTE")), "x", Qt::EditRole));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.back().at(0).toModelIndex().row(), 1);
  // The change is reported as far as the last column, not just for the remark's cell.
  EXPECT_EQ(changed.back().at(1).toModelIndex().column(), model_->columnCount() - 1);

  table_.MoveToRow(1);
  table_.Delete();
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(last(removed, 1), 1);
  EXPECT_EQ(model_->rowCount(), 2);

  {
    // Suspended: appended rows wait, a removal of one of them is no signal,
    // a removal of a shown row is one.
    const ViewUpdateSuspension suspended(table_);
    // The table now holds N 1, 3, 4, 5 and 6, of which the grid shows the first two. Row 3 is N 5,
    // which was never shown, so its removal must stay silent; row 0 is N 1, which the grid shows,
    // so its removal is signalled at once.
    AddRows(3);
    EXPECT_EQ(model_->rowCount(), 2);
    table_.MoveToRow(3);
    table_.Delete();
    table_.MoveToRow(0);
    table_.Delete();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model_->rowCount(), 1);
    EXPECT_EQ(inserted.count(), 3);
  }
  // N 4 and 6 arrive together in one signal when the suspension ends, and the grid shows N 3, 4
  // and 6.
  EXPECT_EQ(inserted.count(), 4);
  EXPECT_EQ(model_->rowCount(), 3);
  EXPECT_EQ(Cell(2, "N"), "6");

  ClearRows(table_);
  // Clearing is one removal of rows 0 to 2 and not a reset. Resets are kept for closing and
  // opening a file, where one is counted for each.
  EXPECT_EQ(last(removed, 2), 2);
  EXPECT_EQ(model_->rowCount(), 0);
  EXPECT_EQ(reset.count(), 0);

  CloseDataFile(table_);
  EXPECT_EQ(reset.count(), 1);
  OpenDataFile(table_, host_, path_);
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(model_->rowCount(), 0);
}

TEST_F(GridTest, TheRowIndicatorMarksTheCurrentRow) {
  AddRows(3);
  QHeaderView* indicator = view_->verticalHeader();
  // Looks for the mark in a picture of the header, by counting dark pixels within the row's
  // section. Two pixels at each border are left out so that lines between rows do not count.
  auto marked = [&](int row) {
    const QImage image = indicator->grab().toImage();
    const int top = indicator->sectionViewportPosition(row);
    const int height = indicator->sectionSize(row);
    int dark = 0;
    for (int y = top + 2; y < top + height - 2; ++y) {
      for (int x = 2; x < image.width() - 2; ++x) {
        if (qGray(image.pixel(x, y)) < 80) ++dark;
      }
    }
    return dark > 4;
  };
  // The mark moves down and then up, and every row is checked each time, so a mark left behind on
  // the old row would be noticed.
  for (int current : {0, 2, 1}) {
    SCOPED_TRACE(current);
    view_->setCurrentIndex(model_->index(current, 0));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(marked(row), row == current) << row;
  }
  // Row 1 is current at this point. Moving the table's cursor, without touching the view, must
  // take the mark to row 0.
  table_.First();
  EXPECT_TRUE(marked(0)) << "the table's cursor moved the mark";
}

}  // namespace
}  // namespace ionlog
