// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's New, Open, Close and Save as, the grid's Clear on a closed
// table, the data file reopened at start-up, and a failing disk told at the end.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <functional>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "support/eventually.h"
#include "support/measurements.h"
#include "storage/measurement_table.h"
#include "testlib_app.h"
#include "view/grid_view.h"

namespace ionlog {
namespace {

using test::PromptLog;
using test::TempDir;

// Drives a real main window through its file commands, with the dialogs replaced by a log. A test
// queues file names and answers in log_, triggers a menu item, button or method, then checks the
// table, the caption and the requests the log collected. The temporary folder holds both the data
// files and the settings, so building a second window over it acts as the next start of the
// program. File names must be queued before the command that asks for them.
class FileCommandsTest : public ::testing::Test {
 protected:
  // The folder and the log outlive the window, so a later window finds the settings an earlier one
  // saved, and log entries add up across windows.
  std::unique_ptr<TMainForm> Window() {
    auto form = std::make_unique<TMainForm>(test::TestOptions(folder_, log_));
    form->show();
    return form;
  }
  QString Title(const std::string& path) {
    return QString::fromStdString("Чтение данных - " + path);
  }

  TempDir folder_;
  PromptLog log_;
};

TEST_F(FileCommandsTest, NewCreatesTheChosenNameWithTheDbfExtension) {
  auto form = Window();
  // With no file name queued the dialog counts as cancelled, yet the request is still logged and
  // can be checked.
  form->ANewExecute();  // cancelled
  EXPECT_FALSE(form->Table().IsOpen());
  ASSERT_EQ(log_.file_requests.size(), 1u);
  EXPECT_EQ(log_.file_requests[0].title, "Save file as");
  EXPECT_EQ(log_.file_requests[0].folder, QString::fromStdString(folder_.path()));
  EXPECT_EQ(log_.file_requests[0].filter, "DBF files (*.dbf)");

  // The extension typed by the user is replaced, not added to: run.txt becomes run.dbf, and no
  // run.txt appears.
  log_.chosen_files.push_back(QString::fromStdString(folder_.File("run.txt")));
  form->findChild<QAction*>("MINew")->trigger();
  const std::string created = folder_.File("run.dbf");
  ASSERT_TRUE(form->Table().IsOpen());
  EXPECT_EQ(form->Table().Path(), created);
  EXPECT_EQ(form->Table().RecordCount(), 0);
  EXPECT_EQ(form->windowTitle(), Title(created));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("run.txt")));
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(FileCommandsTest, OpenCloseAndTheNextStartReopenTheLastFile) {
  const std::string path = folder_.File("kept.dbf");
  {
    auto form = Window();
    log_.chosen_files.push_back(QString::fromStdString(path));
    form->ANewExecute();
    form->ACloseExecute();
    EXPECT_FALSE(form->Table().IsOpen());
    EXPECT_EQ(form->windowTitle(), "Сбор данных") << "the caption no longer names the closed file";

    log_.chosen_files.push_back(QString::fromStdString(path));
    form->findChild<QAction*>("MIOpen")->trigger();
    EXPECT_TRUE(form->Table().IsOpen());
    EXPECT_EQ(log_.file_requests.back().title, "Open existing file");
    // The first request named the bare folder; once a data file is known the folder ends with a
    // slash.
    EXPECT_EQ(log_.file_requests.back().folder, QString::fromStdString(folder_.path()) + '/')
        << "the dialogs start beside the current data file";
    // Closes the file before the window, so the next start must reopen it from the saved setting
    // although no file was open at the end.
    form->ACloseExecute();
    form->close();
  }
  auto again = Window();
  ASSERT_TRUE(again->Table().IsOpen()) << "DB still names the closed file";
  EXPECT_EQ(again->Table().Path(), path);
  EXPECT_EQ(again->windowTitle(), Title(path));
}

TEST_F(FileCommandsTest, AMissingDataFileAtStartLeavesABlankCaption) {
  {
    auto form = Window();
    log_.chosen_files.push_back(QString::fromStdString(folder_.File("gone.dbf")));
    form->ANewExecute();
    form->close();
  }
  // The settings still name gone.dbf, so the next start looks for a file that has vanished. It
  // must come up without a table and without an error message.
  std::filesystem::remove(folder_.File("gone.dbf"));
  auto again = Window();
  EXPECT_FALSE(again->Table().IsOpen());
  EXPECT_EQ(again->windowTitle(), " ");
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(FileCommandsTest, AFileThatNoLongerMatchesItsJournalIsToldOnceAndStillOpens) {
  const std::string path = folder_.File("checked.dbf");
  {
    auto form = Window();
    log_.chosen_files.push_back(QString::fromStdString(path));
    form->ANewExecute();
    // Sample 2 holds the value "2,25", the text searched for in the raw bytes below.
    for (int i = 1; i <= 3; ++i) AppendMeasurement(form->Table(), test::SampleMeasurement(i));
    form->close();
  }
  std::string bytes = test::ReadBytes(path);
  const std::size_t value = bytes.find("2,25");
  ASSERT_NE(value, std::string::npos);
  // Four characters replace four, so the file keeps its length and layout and still opens; what
  // differs from the journal is the content of record 2.
  bytes.replace(value, 4, "9,99");
  test::WriteBytes(path, bytes);
  // The first start reports the mismatch and the journal gets a finding entry. The second start
  // opens the same changed file and must stay quiet, hence one message in the end.
  for (int start = 0; start < 2; ++start) {
    auto form = Window();
    ASSERT_TRUE(form->Table().IsOpen());
    EXPECT_EQ(form->Table().LiveCount(), 3);
    form->close();
  }
  ASSERT_EQ(log_.informed.size(), 1u) << "said once, at the first open";
  EXPECT_TRUE(log_.informed[0].contains("record 2")) << log_.informed[0].toStdString();
  const std::string journal = test::ReadBytes(path + ".journal");
  EXPECT_NE(journal.find("\"e\":\"finding\""), std::string::npos);
  EXPECT_NE(journal.find("\"program\":\"ionlog\""), std::string::npos);
}

TEST_F(FileCommandsTest, ClearWithNoTableShowsTheTableLayersError) {
  auto form = Window();
  form->findChild<QPushButton*>("ClearGridButton")->click();
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_EQ(log_.errors[0], "Operation cannot be performed on an inactive dataset");
  // The failed Clear must not leave the table's controls switched off, or the grid would stay
  // frozen after the next open.
  EXPECT_FALSE(form->Table().ControlsDisabled());
}

TEST_F(FileCommandsTest, TheGridAsksThroughTheWindowBeforeDeletingARow) {
  auto form = Window();
  log_.chosen_files.push_back(QString::fromStdString(folder_.File("rows.dbf")));
  form->ANewExecute();
  AppendMeasurement(form->Table(), MeasurementRecord{});
  AppendMeasurement(form->Table(), MeasurementRecord{});
  GridView& grid = form->Grid();
  grid.setCurrentIndex(grid.model()->index(0, 0));
  // Answers are used in order: the first Ctrl+Delete is refused and keeps both rows, the second is
  // accepted and leaves one.
  log_.answers = {false, true};
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid.model()->rowCount(), 2);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid.model()->rowCount(), 1);
  EXPECT_EQ(log_.questions,
            (std::vector<QString>{"Delete record?\n\n№ 1", "Delete record?\n\n№ 1"}));
}

// After Clear the window offers «Отменить» until the next row or file change;
// the undo puts the rows back as they were.
TEST_F(FileCommandsTest, ClearCanBeUndoneUntilTheNextRowOrFileChange) {
  struct Case {
    const char* what;
    std::function<void(TMainForm&)> meanwhile;  // empty: the undo is taken
    // Rows the grid shows at the end: 3 after the undo, 0 + 1 = 1 when a row arrives after the
    // Clear, 0 when the file is closed.
    std::int64_t rows_after;
  };
  const Case cases[] = {
      {"undone", nullptr, 3},
      {"a row arrived", [](TMainForm& f) { AppendMeasurement(f.Table(), MeasurementRecord{}); }, 1},
      {"the file closed", [](TMainForm& f) { f.ACloseExecute(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = Window();
    // Every case gets a file of its own, named after it, so rows of one case cannot show up in the
    // next.
    log_.chosen_files.push_back(QString::fromStdString(folder_.File(std::string(c.what) + ".dbf")));
    form->ANewExecute();
    for (int i = 0; i < 3; ++i) AppendMeasurement(form->Table(), MeasurementRecord{});
    auto* undo = form->findChild<QWidget*>("ClearUndo");
    EXPECT_TRUE(undo->isHidden());
    form->findChild<QPushButton*>("ClearGridButton")->click();
    EXPECT_EQ(form->Grid().model()->rowCount(), 0);
    ASSERT_FALSE(undo->isHidden());
    EXPECT_TRUE(undo->findChild<QLabel*>()->text().contains("3 строки"));
    if (c.meanwhile) {
      c.meanwhile(*form);
      // Once the file has moved on, the offer must go by itself, without a click.
      EXPECT_TRUE(undo->isHidden()) << "no longer offered";
    } else {
      form->findChild<QPushButton*>("UndoClearButton")->click();
      EXPECT_TRUE(undo->isHidden());
    }
    EXPECT_EQ(form->Grid().model()->rowCount(), c.rows_after);
    // The closed file has no open table to count, so this check is left out when no rows are
    // expected.
    if (c.rows_after > 0) {
      EXPECT_EQ(form->Table().LiveCount(), c.rows_after);
    }
    EXPECT_TRUE(log_.errors.empty());
  }
}

TEST_F(FileCommandsTest, SaveAsInTheMenuIsTheSaveButton) {
  auto form = Window();
  log_.chosen_files.push_back(QString::fromStdString(folder_.File("rows.dbf")));
  form->ANewExecute();
  MeasurementRecord record;
  // Two rows are stored and the first is deleted below, so the copy's record count of 1 shows that
  // deleted rows are not carried over.
  record.ndev = 7;
  AppendMeasurement(form->Table(), record);
  AppendMeasurement(form->Table(), record);
  form->Table().First();
  form->Table().Delete();

  // The save dialog now starts with the DBF entry chosen by New.
  log_.chosen_files.push_back(QString::fromStdString(folder_.File("copy")));
  form->findChild<QAction*>("MenuItem1")->trigger();
  // New made the first request and this command the second, so index 1 is the save dialog.
  ASSERT_EQ(log_.file_requests.size(), 2u);
  EXPECT_EQ(log_.file_requests[1].title, "Save file as");
  EXPECT_EQ(log_.file_requests[1].filter,
            "DBF files (*.dbf);;XSL files (*.xls);;Excel workbook (*.xlsx);;"
            "CSV, numbers for analysis (*.csv)");
  // The name "copy" was chosen without an extension; the DBF entry of the filter supplies it.
  EXPECT_EQ(form->Table().Path(), folder_.File("copy.dbf")) << "the copy is now current";
  EXPECT_EQ(form->statusBar()->currentMessage().toStdString(),
            "Saved to " + folder_.File("copy.dbf"));
  EXPECT_EQ(form->Table().RecordCount(), 1);
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(FileCommandsTest, ADiskThatFailedASyncSinceTheLastRowIsReportedWhenTheWindowCloses) {
  auto form = Window();
  log_.chosen_files.push_back(QString::fromStdString(folder_.File("stick.dbf")));
  form->ANewExecute();
  ASSERT_TRUE(form->Table().IsOpen());
  // The next sync fails: the one after the open or the one of this row, in
  // the background or at the close; or the journal's, which syncs beside the
  // table. A failed sync of the table refuses the next row, so rows are
  // stored until one is refused.
  MeasurementRecord record;
  record.value = "1,25";
  bool refused = false;
  // The limit keeps the test from running on for ever if the table never sees the fault.
  for (int attempt = 0; attempt < 20 && !refused; ++attempt) {
    // Armed anew on each pass, because the previous fault may have been used up by the journal's
    // sync, which does not refuse rows.
    FailNthSync(1);
    try {
      AppendMeasurement(form->Table(), record);
      // The settings are synced too at the close: a sync fails before it.
      ASSERT_TRUE(test::Eventually([] { return SyncFailureHappened(); }));
      // This second row is the probe: it throws if the failed sync was the table's, and is stored
      // if it was the journal's, which leads to another pass.
      AppendMeasurement(form->Table(), record);
    } catch (const TableWriteError&) {
      refused = true;
    }
  }
  // Faults are off before the close, so the error reported there is the earlier one and not a new
  // failure.
  FailNthSync(0);
  ASSERT_TRUE(refused) << "the table never took the failed sync";
  form->close();
  EXPECT_EQ(log_.errors,
            std::vector<QString>{"Error while writing occurred. (Disk full?)\n"
                                 "Syncing the file to the disk failed: Input/output error"});
  EXPECT_FALSE(form->Table().IsOpen());
}

}  // namespace
}  // namespace ionlog
