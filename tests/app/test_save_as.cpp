// SPDX-License-Identifier: GPL-3.0-or-later
// The Save button's flow with a scripted dialog (and once with the real one):
// the extension rules, the spreadsheet file, the compacted dBase copy that
// becomes current, the refusal to overwrite the open data file, and the
// dialog's settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/save_as.h"
#include "export/file_name.h"
#include "export/grid_column.h"
#include "export/spreadsheet_text.h"
#include "storage/file_io.h"
#include "support/export_fixtures.h"
#include "support/qt/application.h"

namespace ionlog {
namespace {

using test::Measurement;

std::vector<std::int64_t> LiveN(MeasurementTable& table) {
  std::vector<std::int64_t> n;
  for (table.First(); !table.Eof(); table.Next()) n.push_back(table.FieldInteger("N"));
  table.First();
  return n;
}

class SaveAs : public ::testing::Test {
 protected:
  SaveAs() { host_.program_folder = dir_.path() + "/program/"; }

  void Make(int records) {
    std::vector<MeasurementRecord> rows;
    for (int i = 1; i <= records; ++i) rows.push_back(Measurement(i, "№" + std::to_string(i)));
    test::MakeDataFile(table_, host_, data_, rows);
  }

  // Saves with a dialog that answers with typed and entry, or cancels when
  // typed is empty. Records what the dialog was shown with.
  void Save(const std::string& typed, int entry) {
    shown_ = false;
    saved_ = SaveGridAs(nullptr, DefaultGridColumns(), table_, host_, dialog_,
               [&](QWidget*, SaveDialogState& state) {
                 shown_ = true;
                 seen_ = state;
                 if (on_show_) on_show_();
                 if (typed.empty()) return false;
                 state.file_name = QString::fromStdString(typed);
                 state.filter_index = entry;
                 return true;
               });
  }

  QApplication& application_ = test::TestApplication();
  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
  SaveDialogState dialog_;
  const std::string data_ = dir_.File("data.dbf");
  bool shown_ = false;
  std::string saved_;  // what SaveGridAs says it wrote
  SaveDialogState seen_;
  std::function<void()> on_show_;
};

TEST_F(SaveAs, TheChosenEntryDecidesTheExtension) {
  struct Case {
    const char* typed;
    int entry;
    const char* written;
  } const cases[] = {
      {"report.txt", kXlsFilterIndex, "report.xls"},
      {"report.txt", kDbfFilterIndex, "report.dbf"},
      {"report", kXlsFilterIndex, "report.xls"},
      {"report", kDbfFilterIndex, "report.dbf"},
      {"a.b.c", kXlsFilterIndex, "a.b.xls"},
      {"a.b.c", kDbfFilterIndex, "a.b.dbf"},
      {"report.dbf", kXlsFilterIndex, "report.xls"},
      {"sub.d/отчёт", kXlsFilterIndex, "sub.d/отчёт.xls"},
      {"report.xls", kXlsxFilterIndex, "report.xlsx"},
      {"report", kCsvFilterIndex, "report.csv"},
  };
  std::filesystem::create_directory(dir_.File("sub.d"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " entry " + std::to_string(c.entry));
    Make(2);
    const std::string expected_path = dir_.File(c.written);
    std::filesystem::remove(expected_path);
    Save(dir_.File(c.typed), c.entry);
    EXPECT_TRUE(test::Exists(expected_path));
    // The entry decides the form too: a zip for the workbook, a byte order mark for the CSV.
    const std::string start = test::ReadBytes(expected_path).substr(0, 3);
    if (c.entry == kXlsxFilterIndex) {
      EXPECT_EQ(start, "PK\x03");
    } else if (c.entry == kCsvFilterIndex) {
      EXPECT_EQ(start, "\xEF\xBB\xBF");
    }
    EXPECT_EQ(dialog_.file_name.toStdString(), expected_path);
    EXPECT_EQ(table_.Path(), c.entry == kDbfFilterIndex ? expected_path : data_);
    table_.Close();
    std::filesystem::remove(expected_path);
  }
}

TEST_F(SaveAs, SpreadsheetReplacesTheFileAndKeepsTheDataFile) {
  Make(3);
  const std::string document = BuildSpreadsheetText(DefaultGridColumns(), table_).Text();
  const std::string xls = dir_.File("report.xls");
  test::WriteBytes(xls, std::string(100000, 'z'));
  table_.MoveToRow(2);
  Save(xls, kXlsFilterIndex);
  EXPECT_EQ(test::ReadBytes(xls), document);
  EXPECT_EQ(test::XmllintErrors(xls), "");
  EXPECT_EQ(host_.db, data_);
  EXPECT_EQ(table_.Path(), data_);
  EXPECT_EQ(table_.RowIndex(), 0);
}

TEST_F(SaveAs, TheDocumentShowsTheTableAsItWasAtTheClick) {
  Make(2);
  const std::string document = BuildSpreadsheetText(DefaultGridColumns(), table_).Text();
  table_.MoveToRow(1);
  std::int64_t row_when_shown = -1;
  on_show_ = [&] {
    row_when_shown = table_.RowIndex();
    AppendMeasurement(table_, Measurement(3));
  };
  Save(dir_.File("report.xls"), kXlsFilterIndex);
  EXPECT_EQ(row_when_shown, 0);
  EXPECT_EQ(test::ReadBytes(dir_.File("report.xls")), document);
}

TEST_F(SaveAs, DbfCopyIsCompactedKeepsNAndBecomesCurrent) {
  Make(5);
  table_.MoveToRow(2);
  table_.Delete();  // N 3
  table_.Delete();  // N 4
  ASSERT_EQ(LiveN(table_), (std::vector<std::int64_t>{1, 2, 5}));
  table_.Close();  // flush, so the bytes on disk are the final ones
  const std::string old_bytes = test::ReadBytes(data_);
  OpenDataFile(table_, host_, data_);

  const std::string copy = dir_.File("copy.dbf");
  Save(dir_.File("copy"), kDbfFilterIndex);
  EXPECT_EQ(table_.Path(), copy);
  EXPECT_EQ(host_.db, copy);
  EXPECT_EQ(host_.Title(), "Чтение данных - " + copy);
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(LiveN(table_), (std::vector<std::int64_t>{1, 2, 5}));
  EXPECT_EQ(table_.FieldText("NOTE"), "№1");
  EXPECT_EQ(test::ReadBytes(data_), old_bytes);

  AppendMeasurement(table_, Measurement(6));
  table_.Last();
  EXPECT_EQ(table_.FieldInteger("N"), 6);
}

TEST_F(SaveAs, ACopyOntoTheOpenDataFileIsRefused) {
  Make(3);
  table_.First();
  table_.Delete();
  // By its own name, and through a link under another name.
  std::filesystem::create_symlink(data_, dir_.File("alias.dbf"));
  for (const char* typed : {"data.txt", "alias"}) {
    SCOPED_TRACE(typed);
    EXPECT_THROW(Save(dir_.File(typed), kDbfFilterIndex), std::exception);
    EXPECT_TRUE(table_.IsOpen());
    EXPECT_EQ(table_.Path(), data_);
    EXPECT_EQ(table_.RecordCount(), 3);
    EXPECT_EQ(host_.db, data_);
  }
  table_.Close();
  MeasurementTable reopened;
  reopened.Open(data_);
  EXPECT_EQ(reopened.RecordCount(), 3);
  EXPECT_EQ(LiveN(reopened), (std::vector<std::int64_t>{2, 3}));
}

// A data file whose own name ends in .xls: the spreadsheet form must not
// replace it, by its name or by any link to it.
TEST_F(SaveAs, TheSpreadsheetNeverReplacesTheOpenDataFile) {
  const std::string data = dir_.File("log.xls");
  test::MakeDataFile(table_, host_, data, {Measurement(1), Measurement(2)});
  std::filesystem::create_symlink(data, dir_.File("alias.xls"));
  std::filesystem::create_hard_link(data, dir_.File("hard.xls"));
  const std::string before = test::ReadBytes(data);
  for (const char* typed : {"log", "alias.txt", "hard.xls"}) {
    SCOPED_TRACE(typed);
    const std::string path = ReplaceExtension(dir_.File(typed), ".xls");
    try {
      Save(dir_.File(typed), kXlsFilterIndex);
      ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\"");
    }
    EXPECT_EQ(test::ReadBytes(data), before);
    EXPECT_EQ(table_.Path(), data);
  }
  // The table goes on with its rows.
  AppendMeasurement(table_, Measurement(3));
  table_.Close();
  MeasurementTable reopened;
  reopened.Open(data, OpenMode::kReadOnly);
  EXPECT_EQ(LiveN(reopened), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(SaveAs, UnableToCreateTheSpreadsheet) {
  Make(1);
  const std::string path = dir_.File("gone/report.xls");
  try {
    Save(dir_.File("gone/report"), kXlsFilterIndex);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to create file \"" + path + "\"\nNo such file or directory");
  }
  EXPECT_FALSE(test::Exists(path));
  EXPECT_EQ(table_.Path(), data_);
}

// Both forms refuse, before writing anything, a file another program is
// writing (a second window or a running poll holds its write lock) and a
// read-only one; the current data file stays current.
TEST_F(SaveAs, AFileInUseOrReadOnlyIsRefusedByBothForms) {
  // Another window logging into live.dbf.
  const std::string live = dir_.File("live.dbf");
  test::RecordingDataFileHost other_host;
  MeasurementTable other;
  test::MakeDataFile(other, other_host, live, {Measurement(7)});
  Make(2);
  struct Case {
    const char* what;
    int entry;
    std::string typed;
    std::string message;
  };
  const std::string read_only = dir_.File("read-only.xls");
  test::WriteBytes(read_only, "kept");
  ::chmod(read_only.c_str(), 0444);
  const std::string read_only_dbf = dir_.File("read-only.dbf");
  test::WriteBytes(read_only_dbf, "kept");
  ::chmod(read_only_dbf.c_str(), 0444);
  const std::string live_xls = dir_.File("live.xls");
  std::filesystem::create_symlink(live, live_xls);
  auto kept = [](const std::string& path) { return "\n" + KeptSentence(path); };
  const Case cases[] = {
      {"spreadsheet over a file in use", kXlsFilterIndex, live_xls,
       "Unable to create file \"" + live_xls + "\"\n" + kHeldByWriterReason + kept(live_xls)},
      {"spreadsheet over a read-only file", kXlsFilterIndex, read_only,
       "Unable to create file \"" + read_only + "\"\nPermission denied" + kept(read_only)},
      {"dBase copy over a file in use", kDbfFilterIndex, live,
       "Unable to open file \"" + live + "\"\n" + kHeldByWriterReason + kept(live)},
      {"dBase copy over a read-only file", kDbfFilterIndex, read_only_dbf,
       "Unable to open file \"" + read_only_dbf + "\"\nPermission denied" + kept(read_only_dbf)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string live_before = test::ReadBytes(live);
    try {
      Save(c.typed, c.entry);
      ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(test::ReadBytes(live), live_before);
    EXPECT_EQ(test::ReadBytes(read_only), "kept");
    EXPECT_EQ(test::ReadBytes(read_only_dbf), "kept");
    EXPECT_EQ(table_.Path(), data_);
    EXPECT_EQ(host_.db, data_);
  }
}

TEST_F(SaveAs, NothingToSaveShowsNoDialogAndCancelWritesNothing) {
  Save("x", kXlsFilterIndex);  // no data file open
  EXPECT_FALSE(shown_);
  Make(0);
  Save("x", kDbfFilterIndex);  // open but empty
  EXPECT_FALSE(shown_);

  AppendMeasurement(table_, Measurement(1));
  const auto files_before = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
  Save("", kXlsFilterIndex);  // cancelled
  EXPECT_TRUE(shown_);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), files_before);
  EXPECT_EQ(table_.Path(), data_);
}

TEST_F(SaveAs, DialogSettingsCarryOver) {
  Make(1);
  Save(dir_.File("first.txt"), kXlsFilterIndex);
  // The two entries of the dBase copy and the XML spreadsheet first, as ever.
  EXPECT_EQ(seen_.filters.mid(0, 2), QStringList({"DBF files (*.dbf)", "XSL files (*.xls)"}));
  EXPECT_EQ(seen_.filters.mid(2), QStringList({"Excel workbook (*.xlsx)",
                                               "CSV, numbers for analysis (*.csv)"}));
  EXPECT_EQ(seen_.filter_index, 2);
  EXPECT_EQ(seen_.folder.toStdString(), dir_.path() + "/");  // beside the current data file
  EXPECT_TRUE(seen_.file_name.isEmpty());

  // File > New left its own filter; Save as puts its entries back.
  dialog_.filters = QStringList({"DBF files (*.dbf)"});
  Save("", 0);
  EXPECT_EQ(seen_.filters, SaveAsFilters());
  EXPECT_EQ(seen_.file_name.toStdString(), dir_.File("first.xls"));
  EXPECT_EQ(seen_.filter_index, 2);

  host_.db = dir_.File("deleted.dbf");  // DB names no file: the program's folder
  Save("", 0);
  EXPECT_EQ(seen_.folder.toStdString(), host_.program_folder);
}

TEST_F(SaveAs, TheOpenDataFileIsNeverOfferedAndTheFileWrittenIsTold) {
  Make(1);
  dialog_.file_name = QString::fromStdString(data_);  // as File > New leaves it
  Save("", 0);
  EXPECT_TRUE(seen_.file_name.isEmpty()) << seen_.file_name.toStdString();
  EXPECT_EQ(saved_, "") << "cancelled";

  const std::string copy = dir_.File("copy.dbf");
  Save(dir_.File("copy"), kDbfFilterIndex);
  EXPECT_EQ(saved_, copy);
  Save("", 0);  // the copy is now the open data file
  EXPECT_TRUE(seen_.file_name.isEmpty()) << seen_.file_name.toStdString();

  Save(dir_.File("rows"), kXlsFilterIndex);
  EXPECT_EQ(saved_, dir_.File("rows.xls"));
  Save("", 0);  // another file than the open one is offered again
  EXPECT_EQ(seen_.file_name.toStdString(), dir_.File("rows.xls"));
}

TEST_F(SaveAs, TheRealDialogReplacesWithoutAQuestion) {
  Make(1);
  const std::string xls = dir_.File("report.xls");
  test::WriteBytes(xls, "old");
  dialog_.file_name = QString::fromStdString(xls);
  QString preselected_filter;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    preselected_filter = dialog->selectedNameFilter();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // A question box would stay open: close whatever is modal after a while.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  guard.start(20000);
  SaveGridAs(nullptr, DefaultGridColumns(), table_, host_, dialog_);
  EXPECT_EQ(preselected_filter, "XSL files (*.xls)");
  EXPECT_EQ(dialog_.file_name.toStdString(), xls);
  EXPECT_EQ(dialog_.filter_index, kXlsFilterIndex);
  EXPECT_TRUE(test::ReadBytes(xls).starts_with("<?xml version=\"1.0\"?>\r"));
}

}  // namespace
}  // namespace ionlog
