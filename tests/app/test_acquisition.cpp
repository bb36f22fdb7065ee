// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driving the simulated meter on a pseudo-terminal: the
// control lock, polling, the notebook download and clear, and closing the
// window while a worker runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device/ion_rs_thread.h"
#include "device/sim/simulated_meter.h"
#include "storage/measurement_table.h"
#include "support/measurements.h"
#include "support/qt/typing.h"
#include "app/recording_status.h"
#include "testlib_app.h"
#include "view/grid_model.h"
#include "view/grid_view.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

using test::NoteInFile;
using test::PromptLog;
using test::TempDir;
using test::WaitFor;
using test::WaitUntilIdle;

// Runs a real main form against a simulated meter and checks what the operator sees, what reaches
// the data file and what the meter was asked. A test starts polling with the form's timer stopped,
// then plays each tick itself: it waits for the worker to park, calls the timer's handler and
// waits for the stored row. Downloads and clears go through the form's button handlers and are
// awaited until the form is idle. PromptLog records questions and messages and supplies queued
// answers. Tests with a silent meter or a missing port build their own form, because those
// conditions must be set before it is constructed.
class AcquisitionTest : public ::testing::Test {
 protected:
  AcquisitionTest() : meter_(SimOptions{}), form_(Options()) { form_.show(); }
  ~AcquisitionTest() override {
    // The worker has to be gone before the members are destroyed, since it talks to meter_ and
    // belongs to form_. A test that failed halfway may still be polling, so the stop is made here
    // whatever state it left.
    form_.StopButtonClick();
    WaitFor([&] { return !form_.WorkersAlive(); });
  }

  // Called while form_ is being initialised, so it may use only the members declared before form_.
  MainFormOptions Options() { return test::MeterOptions(folder_, log_, meter_); }

  template <typename T = QWidget>
  T* Control(const char* name) {
    T* control = form_.findChild<T*>(name);
    // A fatal assertion cannot be used in a function that returns a value, so a missing control is
    // reported here and the null pointer still goes back to the caller.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // The controls of the lock with whether each is enabled.
  std::map<std::string, bool> LockedState() {
    std::map<std::string, bool> state;
    for (const char* name : {"StartButton", "StopButton", "DevModeButton", "GetNoteButton",
                             "ClearNoteButton", "ClearGridButton", "CopyGridButton",
                             "SaveGridButton", "PortComboBox", "IntervalSpinEdit", "IonRxDBGrid"}) {
      state[name] = Control(name)->isEnabled();
    }
    for (const char* name : {"MFile", "MPorts"}) {
      QMenu* menu = Control<QMenu>(name);
      bool enabled = menu->menuAction()->isEnabled();
      // A menu counts as enabled only when its own action and every item in it are enabled; one
      // disabled item is enough to make the entry false.
      for (QAction* item : menu->actions()) enabled = enabled && item->isEnabled();
      state[name] = enabled;
    }
    state["MMode"] = Control<QAction>("MMode")->isEnabled();
    return state;
  }

  bool WaitUntilParked() {
    // CurrentWorker() is empty before a start and after the worker has ended, so it is tested
    // before Parked() is called on it.
    return WaitFor([&] { return form_.CurrentWorker() && form_.CurrentWorker()->Parked(); });
  }
  // One tick of the polling timer, then the row it stores.
  bool TickAndWaitForRows(std::int64_t rows) {
    // The tick is given only to a parked worker, so that each call stands for one complete poll.
    // rows is the table's expected total, not the number added: the third tick passes 3, even when
    // a new run began in between.
    if (!WaitUntilParked()) return false;
    form_.Timer1Timer();
    return WaitFor([&] { return form_.Table().IsOpen() && form_.Table().LiveCount() == rows; });
  }
  // Types text into the remark of row as the operator does, without Enter.
  QLineEdit* TypeRemark(int row, const QString& text) {
    GridView& grid = form_.Grid();
    return test::TypeIntoCell(grid, grid.model()->index(row, 12), text);  // NOTE, the last column
  }
  void StartPolling() {
    form_.StartButtonClick();
    // Checked before the stop, as this is the proof that the form itself started its timer.
    ASSERT_TRUE(form_.Timer1().isActive());
    // The test ticks itself instead of waiting for the 3-second timer.
    form_.Timer1().stop();
  }

  TempDir folder_;
  PromptLog log_;
  SimulatedMeter meter_;
  TMainForm form_;
};

TEST_F(AcquisitionTest, WhileAWorkerExistsExactlyTheListedControlsAreDisabled) {
  const std::map<std::string, bool> idle = LockedState();
  // Everything must be enabled at the outset; otherwise a control found disabled later would prove
  // nothing about the worker.
  for (const auto& [name, enabled] : idle) EXPECT_TRUE(enabled) << name;

  StartPolling();
  std::map<std::string, bool> busy = LockedState();
  for (const auto& [name, enabled] : busy) {
    // Stop must stay usable to end the run, and the interval and the grid stay open to the
    // operator; every other name in the map has to be locked.
    const bool stays = name == "StopButton" || name == "IntervalSpinEdit" || name == "IonRxDBGrid";
    EXPECT_EQ(enabled, stays) << name;
  }
  EXPECT_TRUE(form_.Table().ControlsDisabled()) << "the grid's updates are suspended";

  ASSERT_TRUE(TickAndWaitForRows(1));
  // A second row is needed for the check after the stop: with a single row, the newest and the
  // first would both be row 0.
  ASSERT_TRUE(TickAndWaitForRows(2));
  form_.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  for (const auto& [name, enabled] : LockedState()) EXPECT_TRUE(enabled) << name;
  EXPECT_FALSE(form_.Table().ControlsDisabled());
  EXPECT_EQ(form_.Grid().currentIndex().row(), 0) << "after the end the first row is current";
  EXPECT_FALSE(form_.CurrentWorker()) << "an ended worker is dropped";
}

TEST_F(AcquisitionTest, StartWithoutATableCreatesTheAutomaticFileAndAppendsAcrossRuns) {
  ASSERT_FALSE(form_.Table().IsOpen());
  StartPolling();
  ASSERT_TRUE(form_.Table().IsOpen());
  const std::filesystem::path file = form_.Table().Path();
  EXPECT_EQ(file.filename(), "DATA 1.DBF");
  // The file lies one folder below the test's own, in a directory of which only the start, "Data
  // ", is checked.
  EXPECT_EQ(file.parent_path().parent_path(), folder_.path());
  EXPECT_EQ(file.parent_path().filename().string().substr(0, 5), "Data ");
  EXPECT_EQ(form_.windowTitle(),
            QString::fromStdString("Чтение данных - " + file.string()) + " — ● запись, 0 строк");

  ASSERT_TRUE(TickAndWaitForRows(1));
  auto& model = static_cast<GridModel&>(*form_.Grid().model());
  EXPECT_EQ(model.rowCount(), 1) << "each polled row is shown at once";
  ASSERT_TRUE(TickAndWaitForRows(2));
  // Row indices count from 0, so the second stored row is row 1.
  EXPECT_EQ(form_.Grid().currentIndex().row(), 1) << "the grid follows the newest row";

  // Stop while the worker is parked: it ends without another exchange.
  ASSERT_TRUE(WaitUntilParked());
  // Counted while the worker is parked, so any request sent because of the stop would show up as a
  // difference below.
  const std::size_t requests = meter_.Requests().size();
  form_.StopButtonClick();
  form_.StopButtonClick();  // twice is once
  EXPECT_FALSE(form_.Timer1().isActive());
  // This has to be checked before the wait: the stop has been asked for, but the buttons return
  // only with the worker's end.
  EXPECT_FALSE(Control("StartButton")->isEnabled()) << "usable only once the worker has ended";
  ASSERT_TRUE(WaitUntilIdle(form_));
  EXPECT_EQ(meter_.Requests().size(), requests);
  EXPECT_EQ(form_.Table().LiveCount(), 2);

  StartPolling();
  EXPECT_EQ(form_.Table().Path(), file.string()) << "a new run appends to the open table";
  ASSERT_TRUE(TickAndWaitForRows(3));
  form_.Table().Last();
  // Numbering goes on from the two rows of the first run instead of starting again at 1.
  EXPECT_EQ(form_.Table().FieldInteger("N"), 3);
  EXPECT_EQ(form_.Table().FieldText("NOTE"), "");
  EXPECT_FALSE(form_.Table().FieldText("VALUE").empty());
}

TEST_F(AcquisitionTest, ARemarkTypedWhilePollingAndDownloadingLandsInItsRow) {
  StartPolling();
  ASSERT_TRUE(TickAndWaitForRows(1));
  ASSERT_TRUE(TickAndWaitForRows(2));
  const std::string path = form_.Table().Path();
  // The text is left without Enter, so nothing but the events that follow can bring it into the
  // file.
  QLineEdit* editor = TypeRemark(0, "Проба");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(TickAndWaitForRows(3));  // a row arrives while the operator types
  EXPECT_EQ(NoteInFile(path, 1), "Проба");
  // The same pointer is expected, not merely some editor: storing the remark must not close and
  // reopen the field under the operator's hands.
  EXPECT_EQ(form_.Grid().findChild<QLineEdit*>(), editor) << "the editor stays open";
  EXPECT_EQ(form_.Grid().currentIndex().row(), 0) << "and on its row";
  EXPECT_EQ(form_.Grid().model()->rowCount(), 3) << "the new row is shown";
  form_.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));

  // Typed into the editor that is still open, so the text grows to "Проба 1" and shows that the
  // earlier save did not end the editing.
  QTest::keyClicks(editor, " 1");
  form_.GetNoteButtonClick();  // the notebook arrives while the operator types
  ASSERT_TRUE(WaitUntilIdle(form_));
  EXPECT_EQ(NoteInFile(path, 1), "Проба 1");
  // Three polled rows come first, so the notebook's first record is the file's fourth.
  EXPECT_EQ(NoteInFile(path, 4), "Блокнот 1");

  QTest::keyClicks(editor, " 2");
  form_.close();  // the window goes while the operator types
  ASSERT_FALSE(form_.isVisible());
  EXPECT_EQ(NoteInFile(path, 1), "Проба 1 2");
  // The other polled rows must stay without a remark, which shows that the text did not slip to a
  // neighbour as rows arrived.
  EXPECT_EQ(NoteInFile(path, 2), "");
  EXPECT_EQ(NoteInFile(path, 3), "");
}

TEST_F(AcquisitionTest, CtrlDeleteWhilePollingDeletesTheRowTheOperatorChose) {
  StartPolling();
  for (int rows = 1; rows <= 3; ++rows) ASSERT_TRUE(TickAndWaitForRows(rows));
  GridView& grid = form_.Grid();
  // Choosing a row other than the newest is what should keep the grid from following; the next
  // tick puts that to the test.
  grid.setCurrentIndex(grid.model()->index(1, 0));
  ASSERT_TRUE(TickAndWaitForRows(4));
  // The table can hold the row before the grid shows it, so the model is awaited separately.
  ASSERT_TRUE(WaitFor([&] { return grid.model()->rowCount() == 4; }));
  EXPECT_EQ(grid.currentIndex().row(), 1);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_FALSE(log_.questions.empty());
  // The question names the record's number. Grid row 1 is record 2, so a deletion aimed at the
  // newest row would ask about 4 instead.
  EXPECT_TRUE(log_.questions.back().startsWith("Delete record?\n\n№ 2, "));
  form_.Table().First();
  std::vector<std::int64_t> numbers;
  // Walking the table shows that record 2 is passed over and that the remaining records keep their
  // numbers.
  for (; !form_.Table().Eof(); form_.Table().Next()) numbers.push_back(form_.Table().FieldInteger("N"));
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 3, 4}));
}

TEST_F(AcquisitionTest, TheFirstPollWaitsForTheFirstTick) {
  StartPolling();
  ASSERT_TRUE(WaitUntilParked());
  // The meter keeps pacing the line, but no request goes out before a tick.
  const auto quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  // The predicate looks only at the clock, so this is a plain pause of about 700 ms and its result
  // says nothing about the meter.
  WaitFor([&] { return std::chrono::steady_clock::now() > quiet_until; });
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_EQ(form_.Table().LiveCount(), 0);
}

TEST_F(AcquisitionTest, TheNotebookIsDownloadedIntoTheAutomaticFile) {
  form_.GetNoteButtonClick();
  ASSERT_TRUE(form_.Table().IsOpen());
  // Looked at right after the click, while the download is still under way; by the time the form
  // is idle the bar is hidden again.
  EXPECT_TRUE(form_.StatusProgressBar().isVisible());
  EXPECT_FALSE(Control("StartButton")->isEnabled());
  ASSERT_TRUE(WaitUntilIdle(form_));
  // The expected count is taken from the simulated meter, so the test does not depend on how many
  // records it starts with.
  const std::int64_t records = static_cast<std::int64_t>(meter_.State().notebook.size());
  // With an empty notebook the comparisons below would hold without anything having been
  // downloaded.
  ASSERT_GT(records, 0);
  EXPECT_EQ(form_.Table().LiveCount(), records);
  form_.Table().First();
  EXPECT_EQ(form_.Table().FieldText("NOTE"), "Блокнот 1");
  EXPECT_TRUE(log_.informed.empty()) << "a complete download warns of nothing";
  EXPECT_FALSE(form_.StatusProgressBar().isVisible());
  EXPECT_EQ(form_.StatusProgressBar().value(), 0);
  EXPECT_EQ(form_.Grid().model()->rowCount(), records) << "the rows appear at the end";
}

// Points of the plot's value series (each stored row gives one).
std::int64_t PlottedRows(const PlotWindow& plot) {
  std::int64_t rows = 0;
  for (const TrendSeries& series : plot.Data().Series()) {
    // Temperature points are left out; a row that gave both a value and a temperature would
    // otherwise count twice.
    if (!series.key.temperature) rows += static_cast<std::int64_t>(series.points.size());
  }
  return rows;
}

TEST_F(AcquisitionTest, ThePlotWindowFollowsPolledAndDownloadedRows) {
  // The plot is opened before the first row exists, so each row it shows must have reached it
  // while it was open.
  form_.findChild<QAction*>("MIPlot")->trigger();
  PlotWindow* plot = form_.Plot();
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(plot->isWindow());
  EXPECT_TRUE(plot->isVisible());
  EXPECT_EQ(plot->windowModality(), Qt::NonModal);

  StartPolling();
  ASSERT_TRUE(TickAndWaitForRows(1));
  // There is no wait between the stored row and this check: the plot has to be up to date as soon
  // as the table is.
  EXPECT_EQ(PlottedRows(*plot), 1);
  ASSERT_TRUE(TickAndWaitForRows(2));
  EXPECT_EQ(PlottedRows(*plot), 2);
  form_.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));

  // The notebook's rows arrive while the grid is frozen; the plot has them all.
  form_.GetNoteButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  // More than the two polled rows shows that the download added some; without this, the equality
  // below could hold for the polled rows alone.
  EXPECT_GT(form_.Table().LiveCount(), 2);
  EXPECT_EQ(PlottedRows(*plot), form_.Table().LiveCount());

  // Rows selected in the grid give the plot's statistics.
  form_.Grid().selectionModel()->select(
      QItemSelection(form_.Grid().model()->index(0, 0), form_.Grid().model()->index(1, 0)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Two selected rows should give a total of 2 over the value series, however many rows the plot
  // holds; temperature series are skipped as in PlottedRows.
  std::int64_t counted = 0;
  for (const SeriesStats& stats : plot->Statistics()) {
    if (!stats.key.temperature) counted += stats.n;
  }
  EXPECT_EQ(counted, 2);
}

TEST_F(AcquisitionTest, ClearingTheNotebookCreatesTheDataFileFirst) {
  form_.ClearNoteButtonClick();
  // Checked before the wait, so the file must have been opened by the click itself and not at the
  // end of the clearing.
  EXPECT_TRUE(form_.Table().IsOpen());
  ASSERT_TRUE(WaitUntilIdle(form_));
  EXPECT_TRUE(meter_.State().notebook.empty());
  // A blank status panel holds a single space, not an empty text.
  EXPECT_EQ(Control<QWidget>("StatusPanel1")->property("text").toString(), " ");
}

// The meter's notebook is erased only once the operator has confirmed, told
// how many records it held at the last download when the window knows.
TEST_F(AcquisitionTest, ClearingTheNotebookAsksFirstNamingItsRecords) {
  const std::size_t held = meter_.State().notebook.size();
  ASSERT_GT(held, 0u);
  // One refusal is queued, for the first question only. The later questions find no queued answer,
  // and the test expects them to be accepted.
  log_.answers.push_back(false);
  form_.ClearNoteButtonClick();
  ASSERT_EQ(log_.questions.size(), 1u);
  EXPECT_TRUE(log_.questions[0].startsWith("Стереть блокнот прибора?"));
  // Nothing has been downloaded yet, so the form cannot know how many records the meter holds and
  // has to say so.
  EXPECT_TRUE(log_.questions[0].contains("неизвестно"));
  EXPECT_FALSE(form_.CurrentWorker()) << "cancelled: nothing is sent";
  EXPECT_FALSE(form_.Table().IsOpen());
  EXPECT_EQ(meter_.State().notebook.size(), held);

  form_.GetNoteButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  const std::int64_t downloaded = form_.Table().LiveCount();
  ASSERT_GT(downloaded, 0);
  form_.ClearNoteButtonClick();
  ASSERT_EQ(log_.questions.size(), 2u);
  // RussianCount supplies the noun form that goes with the number, so the expected text fits
  // whatever count was downloaded.
  EXPECT_TRUE(log_.questions[1].contains(
      "было " + RussianCount(downloaded, {"запись", "записи", "записей"}) + "."))
      << log_.questions[1].toStdString();
  ASSERT_TRUE(WaitUntilIdle(form_));
  EXPECT_TRUE(meter_.State().notebook.empty());
  // The second clear emptied the notebook, so the count from the earlier download must be
  // forgotten and not named again.
  form_.ClearNoteButtonClick();
  EXPECT_TRUE(log_.questions[2].contains("неизвестно")) << "after a clear the count is not known";
  ASSERT_TRUE(WaitUntilIdle(form_));
}

// While polling the status bar and the title say that the window records,
// how many rows since when at which interval, and whether the meter answers;
// after Stop the title is the data file's again.
TEST_F(AcquisitionTest, TheRecordingStateIsShownWhilePolling) {
  auto* panel = Control<QLabel>("RecordingPanel");
  EXPECT_EQ(panel->text(), "");
  StartPolling();
  const QString title = QString::fromStdString("Чтение данных - " + form_.Table().Path());
  const QString started = QTime::currentTime().toString("HH:mm:ss");
  EXPECT_EQ(form_.windowTitle(), title + " — ● запись, 0 строк");
  // Before any tick the meter has not been asked anything, so the panel says it is waiting instead
  // of claiming an answer or a silence.
  EXPECT_EQ(panel->text(),
            "● Запись: 0 строк с " + started + ", интервал 3 с — ждём ответа прибора");
  ASSERT_TRUE(TickAndWaitForRows(1));
  ASSERT_TRUE(TickAndWaitForRows(2));
  // The noun changes with the count, from "0 строк" to "2 строки", in the title and in the panel
  // alike.
  EXPECT_EQ(form_.windowTitle(), title + " — ● запись, 2 строки");
  EXPECT_EQ(panel->text(), "● Запись: 2 строки с " + started + ", интервал 3 с — прибор отвечает");
  EXPECT_TRUE(panel->isVisible());
  form_.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  EXPECT_EQ(form_.windowTitle(), title);
  EXPECT_EQ(panel->text(), "");
}

TEST_F(AcquisitionTest, ClosingWhilePollingStopsTheWorkerFirstAndSavesTheSettings) {
  StartPolling();
  ASSERT_TRUE(TickAndWaitForRows(1));
  // Here the tick is not followed by a wait, unlike in TickAndWaitForRows, so that the close can
  // meet a worker in mid-exchange.
  form_.Timer1Timer();  // the worker may be in the middle of a pass
  form_.close();
  // close() returns with the window still open; the wait below lets the worker end, and only then
  // does the window go.
  EXPECT_TRUE(form_.isVisible()) << "the window waits for the worker";
  ASSERT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
  EXPECT_FALSE(form_.WorkersAlive());
  EXPECT_FALSE(form_.Table().IsOpen())
      << "the data file is closed by the close, after the worker has ended";
  EXPECT_TRUE(std::filesystem::exists(folder_.File("INI.ini")));
}

TEST_F(AcquisitionTest, CtrlQWhilePollingClosesAsTheCloseButtonDoes) {
  StartPolling();
  ASSERT_TRUE(TickAndWaitForRows(1));
  // With the menu item disabled its shortcut cannot be what closes the window, so the key has to
  // work by another route.
  EXPECT_FALSE(Control<QAction>("MIQuit")->isEnabled()) << "the File menu is locked";
  form_.activateWindow();
  // Key shortcuts depend on the active window, so the key is sent only once the form has become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  QTest::keyClick(&form_, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
  EXPECT_FALSE(form_.WorkersAlive());
  EXPECT_FALSE(form_.Table().IsOpen());
  EXPECT_TRUE(std::filesystem::exists(folder_.File("INI.ini")));
}

TEST_F(AcquisitionTest, AWindowDestroyedWithoutACloseStillLetsItsWorkerEndFirst) {
  // A second form on the same simulated meter; the fixture's form_ has not started, so the port is
  // free for this one.
  auto other = std::make_unique<TMainForm>(Options());
  other->show();
  other->StartButtonClick();
  ASSERT_TRUE(WaitFor([&] { return other->CurrentWorker() && other->CurrentWorker()->Parked(); }));
  // Gives the worker something to do, so the destruction below may fall in the middle of an
  // exchange.
  other->Timer1Timer();
  other.reset();  // as after the program was told to end
  // The port was released: another window can poll it.
  StartPolling();
  // A row stored by form_ shows that the destroyed window's worker no longer holds the port.
  ASSERT_TRUE(TickAndWaitForRows(1));
}

class PortFailureTest : public ::testing::Test {
 protected:
  // Members of the fixture outlive the form, which is local to the test and works with both.
  TempDir folder_;
  PromptLog log_;
};

// A meter that does not answer: the recording state says since when, in
// colour; after Stop neither it nor the link's failure stays in the status bar.
TEST(SilentMeterTest, TheRecordingStateSaysSinceWhenTheMeterIsSilentUntilStop) {
  TempDir folder;
  PromptLog log;
  SimOptions options;
  // Has to be set before the meter is built from these options; from then on requests go
  // unanswered.
  options.faults.silent = true;
  SimulatedMeter meter(options);
  // Declared after folder, log and meter, so it is destroyed before the things it uses.
  TMainForm form(test::MeterOptions(folder, log, meter));
  form.show();
  form.StartButtonClick();
  form.Timer1().stop();
  const QString started = QTime::currentTime().toString("HH:mm:ss");
  auto* recording = form.findChild<QLabel*>("RecordingPanel");
  auto* link = form.findChild<QLabel*>("StatusPanel1");
  ASSERT_TRUE(WaitFor([&] { return form.CurrentWorker() && form.CurrentWorker()->Parked(); }));
  form.Timer1Timer();
  ASSERT_TRUE(WaitFor([&] { return recording->text().contains("не отвечает"); }));
  EXPECT_TRUE(link->text().startsWith("no answer"));
  // section with index 1 returns what follows the phrase, which leaves the time of the silence for
  // the title check below.
  const QString since = recording->text().section("прибор не отвечает с ", 1);
  EXPECT_GE(since, started);
  EXPECT_TRUE(recording->styleSheet().contains("#c00000")) << "in colour";
  EXPECT_TRUE(form.windowTitle().endsWith("прибор не отвечает с " + since));
  form.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form));
  EXPECT_EQ(link->text(), " ");
  EXPECT_EQ(recording->text(), "");
  // The title must lose its note about the meter too, whether it said that the meter answers or
  // that it does not.
  EXPECT_FALSE(form.windowTitle().contains("отвечает"));
}

TEST_F(PortFailureTest, APortThatCannotBeOpenedEndsTheProgramWithItsSettingsSaved) {
  MainFormOptions options = test::TestOptions(folder_, log_);
  const std::string missing = folder_.File("no-such-tty");
  // The only port offered is a path inside the test's own empty folder, so opening it fails on any
  // machine. The lambda holds its own copy of the path.
  options.ports = {[missing] { return std::vector<std::string>{missing}; }};
  TMainForm form(options);
  form.show();
  form.DevModeButtonClick();
  ASSERT_EQ(log_.informed.size(), 1u);
  EXPECT_EQ(log_.informed[0],
            "Error 10.12\nNo such file or directory — no such device; check the port name and "
            "that the adapter is plugged in");
  // The request to end the program is counted in log_, so the test can go on and look at what was
  // saved.
  EXPECT_EQ(log_.end_requests, 1);
  EXPECT_FALSE(form.CurrentWorker());
  // The end is orderly: the chosen port is written as a close writes it.
  ASSERT_TRUE(std::filesystem::exists(folder_.File("INI.ini")));
  std::ifstream ini(folder_.File("INI.ini"));
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  // The whole text is searched for the path, so the check does not depend on the section or key it
  // is stored under.
  EXPECT_NE(text.find(missing), std::string::npos) << text;
}

}  // namespace
}  // namespace ionlog
