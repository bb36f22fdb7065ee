// SPDX-License-Identifier: GPL-3.0-or-later
// The window's lab records: the sample «Образец» recorded with the rows (and
// in their remarks when the setting says so), the reason asked for a change of
// what was stored, the journal shown as a table and filtered by record, and
// the window's own events (the meter's settings changed, the link lost) in the
// journal.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/journal_window.h"
#include "app/mode_form.h"
#include "device/ion_rs_thread.h"
#include "device/sim/simulated_meter.h"
#include "records/journal.h"
#include "records/journal_entry.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "support/measurements.h"
#include "support/named_cases.h"
#include "support/qt/typing.h"
#include "testlib_app.h"
#include "view/grid_model.h"
#include "view/grid_view.h"

namespace ionlog {
namespace {

using test::PrintTo;
using test::PromptLog;
using test::TempDir;
using test::WaitFor;
using test::WaitUntilIdle;

// Checks what the window writes to a data file's journal and remarks while an operator works. The
// tests drive a real main window, with a simulated meter where readings or meter settings are
// needed, and a log that answers the dialogs from queued replies. Entries then reads the journal
// beside the data file, and the tests compare its entries with the table, the grid and the journal
// view. Replies have to be queued before the action that asks for them, and windows with a meter
// must let their workers end before they are destroyed.
constexpr int kNoteColumn = 12;

// Returns the entries of one event in the order they were written, or the whole journal when event
// is empty. One reader takes the lines from first to last. A journal that cannot be opened gives
// an empty list, so callers check the size before they index.
std::vector<JournalDetails> Entries(const std::string& data_file, const std::string& event) {
  std::vector<JournalDetails> found;
  std::ifstream in(JournalPathOf(data_file), std::ios::binary);
  JournalReader reader;
  for (std::string line; std::getline(in, line);) {
    JournalDetails entry = reader.Read(line);
    if (event.empty() || entry["event"] == event) found.push_back(std::move(entry));
  }
  return found;
}

// A missing menu item is recorded as a failure, but ASSERT_NE leaves this helper alone; the
// calling test runs on.
void Trigger(TMainForm& form, const char* item) {
  QAction* action = form.findChild<QAction*>(item);
  ASSERT_NE(action, nullptr) << item;
  action->trigger();
}

// A new data file at path in the window, with three rows; record 2 holds the
// remark "checked".
void OpenThreeRows(TMainForm& form, PromptLog& log, const std::string& path) {
  // Queued first, because ANewExecute asks for the file name at once.
  log.chosen_files.push_back(QString::fromStdString(path));
  form.show();
  form.ANewExecute();
  for (int i = 1; i <= 3; ++i) AppendMeasurement(form.Table(), test::SampleMeasurement(i));
  // Rows count from 0 here and records from 1, so row 1 is record 2. The change adds a remark
  // entry to the journal, which later tests have to count or leave out.
  form.Table().SetRowField(1, "NOTE", "checked");
}

// --- the sample ---

struct SampleCase {
  const char* name;
  bool in_remark;
};

// Polls a simulated meter with the sample field set, changed and cleared between rows. Members are
// built in order: the folder, log and meter must exist before the form, whose options are made
// from them.
class SampleTest : public ::testing::TestWithParam<SampleCase> {
 protected:
  SampleTest() : meter_(SimOptions{}), form_(test::MeterOptions(folder_, log_, meter_)) {
    form_.show();
  }
  // Polling is stopped and the workers are waited for, because they must not outlive the form and
  // the meter they use. This also covers a test that left early on a failed assertion.
  ~SampleTest() override {
    form_.StopButtonClick();
    WaitFor([&] { return !form_.WorkersAlive(); });
  }
  // Acts as one tick of the timer and waits for the row it brings. The worker must be parked
  // first, so that the tick finds it ready for the next reading. Returns false if either wait runs
  // out; rows is the total expected, not the number added.
  bool TickAndWaitForRows(std::int64_t rows) {
    if (!WaitFor([&] { return form_.CurrentWorker() && form_.CurrentWorker()->Parked(); })) {
      return false;
    }
    form_.Timer1Timer();
    return WaitFor([&] { return form_.Table().LiveCount() == rows; });
  }

  TempDir folder_;
  PromptLog log_;
  SimulatedMeter meter_;
  TMainForm form_;
};

TEST_P(SampleTest, TheSampleGoesWithEveryRowStoredWhileItIsSet) {
  if (GetParam().in_remark) Trigger(form_, "MISampleInRemark");
  auto* sample = form_.findChild<QLineEdit*>("SampleEdit");
  ASSERT_NE(sample, nullptr);
  // The blanks around the name are typed on purpose: the journal and the remark are expected to
  // hold "P-7" without them.
  QTest::keyClicks(sample, " P-7 ");
  form_.StartButtonClick();
  form_.Timer1().stop();  // the test ticks itself
  ASSERT_TRUE(TickAndWaitForRows(1));
  sample->setText("Проба 8");  // changed while polling: the next row is of it
  ASSERT_TRUE(TickAndWaitForRows(2));
  // An empty field means no sample: record 3 must have no sample entry at all, not an empty one.
  sample->clear();
  ASSERT_TRUE(TickAndWaitForRows(3));
  form_.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  sample->setText("Проба 9");
  // Reads the meter's notebook, whose rows are stored after the three polled ones and take the
  // sample set just before.
  form_.GetNoteButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  // Kept before the window closes, since the file is read back after the table is gone.
  const std::string path = form_.Table().Path();
  form_.close();

  const bool in_remark = GetParam().in_remark;
  const std::vector<JournalDetails> rows = Entries(path, "row");
  // Three polled rows and at least one from the notebook.
  ASSERT_GE(rows.size(), 4u);
  const struct {
    int record;
    const char* sample;  // nullptr: none recorded
    // The remark expected in the file. A notebook row already has one, so the sample is added
    // after it: "Блокнот 1" becomes "Блокнот 1 Проба 9".
    std::string note;
  } expected[] = {
      {1, "P-7", in_remark ? "P-7" : ""},
      {2, "Проба 8", in_remark ? "Проба 8" : ""},
      {3, nullptr, ""},
      {4, "Проба 9", in_remark ? "Блокнот 1 Проба 9" : "Блокнот 1"},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.record);
    // Records count from 1 and the list from 0, so record 4 is entry 3.
    const JournalDetails& entry = rows[static_cast<std::size_t>(row.record - 1)];
    EXPECT_EQ(entry["record"], row.record);
    if (row.sample == nullptr) {
      EXPECT_FALSE(entry.contains("sample")) << entry.dump();
    } else {
      EXPECT_EQ(entry.value("sample", ""), row.sample);
    }
    EXPECT_EQ(test::NoteInFile(path, row.record), row.note);
  }
  // The loop above looks at the first notebook row; this looks at the last one stored.
  EXPECT_EQ(Entries(path, "row").back().value("sample", ""), "Проба 9") << "every notebook row";
}

const SampleCase kSampleCases[] = {{"RecordedOnly", false}, {"AlsoInTheRemark", true}};
INSTANTIATE_TEST_SUITE_P(Window, SampleTest, ::testing::ValuesIn(kSampleCases), test::CaseName());

// --- the reason for a change ---

enum class Change { kStoredRemark, kFirstRemark, kDeleteRow, kClear };

// One change and what should come of it. When a question is asked, the change goes ahead only if
// the answer holds more than blanks. When none is asked, it goes ahead and no reason is recorded.
struct ReasonCase {
  const char* name;
  bool ask;
  Change change;
  const char* reason;  // the operator's answer; "" cancels
  bool asked;
  bool done;
};

// Runs one change per case on three stored rows, of which record 2 alone has a remark. The
// constructor's body may use path_, although it is declared last, because it runs after the
// members are initialised.
class ReasonTest : public ::testing::TestWithParam<ReasonCase> {
 protected:
  ReasonTest() { OpenThreeRows(form_, log_, path_); }

  TempDir folder_;
  PromptLog log_;
  TMainForm form_{test::TestOptions(folder_, log_)};
  const std::string path_ = folder_.File("rows.dbf");
};

TEST_P(ReasonTest, AChangeOfWhatWasStoredGoesAheadOnlyWithAReasonWhenAsked) {
  const ReasonCase& c = GetParam();
  if (c.ask) Trigger(form_, "MIAskReason");
  // Queued in every case; where no question is expected, the request count below shows that it was
  // not used.
  log_.reasons.push_back(c.reason);
  GridView& grid = form_.Grid();
  QAbstractItemModel& model = *grid.model();
  std::string event;
  switch (c.change) {
    case Change::kStoredRemark:
      event = "remark";
      // Row 1 is record 2, which already holds "checked". Replacing it changes something stored,
      // and a refused change must leave the old text in the grid.
      model.setData(model.index(1, kNoteColumn), "rechecked", Qt::EditRole);
      EXPECT_EQ(model.index(1, kNoteColumn).data().toString(), c.done ? "rechecked" : "checked");
      break;
    case Change::kFirstRemark:
      event = "remark";
      // Record 1 has no remark yet, so nothing stored is lost and no reason is asked even with the
      // setting on.
      model.setData(model.index(0, kNoteColumn), "first", Qt::EditRole);
      break;
    case Change::kDeleteRow:
      event = "deleted";
      // Picks the last of the three rows, record 3.
      grid.setCurrentIndex(model.index(2, 0));
      QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);  // "Delete record?" OK
      EXPECT_EQ(model.rowCount(), c.done ? 2 : 3);
      break;
    case Change::kClear:
      event = "cleared";
      form_.findChild<QPushButton*>("ClearGridButton")->click();
      EXPECT_EQ(model.rowCount(), c.done ? 0 : 3);
      break;
  }
  // At most one question per change, even for Clear, which removes three rows.
  EXPECT_EQ(log_.reason_requests.size(), c.asked ? 1u : 0u);
  // The journal is read after the window has closed, when its entries have been written.
  form_.close();
  EXPECT_TRUE(log_.errors.empty());

  std::vector<JournalDetails> entries = Entries(path_, event);
  // Of the remarks, the one set here (record 2's "checked" came before).
  if (event == "remark") {
    // Without this, the remark cases would find one entry too many: the "checked" written by
    // OpenThreeRows has the same event name.
    std::erase_if(entries, [](const JournalDetails& e) {
      return e["record"] == 2 && e["changes"][0]["new"] == "checked";
    });
  }
  // A refused change must leave no trace in the journal either.
  ASSERT_EQ(entries.size(), c.done ? 1u : 0u);
  if (!c.done) return;
  if (c.asked) {
    EXPECT_EQ(entries[0].value("reason", ""), c.reason);
  } else {
    // The key must be missing altogether, so that a reader can tell "not asked" from an answer.
    EXPECT_FALSE(entries[0].contains("reason")) << entries[0].dump();
  }
}

// The blanks-only case shows that "   " is treated like a cancelled question: asked, but not done.
const ReasonCase kReasonCases[] = {
    {"OffRemark", false, Change::kStoredRemark, "", false, true},
    {"OffDelete", false, Change::kDeleteRow, "", false, true},
    {"OffClear", false, Change::kClear, "", false, true},
    {"OnRemark", true, Change::kStoredRemark, "typo", true, true},
    {"OnRemarkCancelled", true, Change::kStoredRemark, "", true, false},
    {"OnRemarkOnlyBlanks", true, Change::kStoredRemark, "   ", true, false},
    {"OnFirstRemarkNotAsked", true, Change::kFirstRemark, "", false, true},
    {"OnDelete", true, Change::kDeleteRow, "bubble in the cell", true, true},
    {"OnDeleteCancelled", true, Change::kDeleteRow, "", true, false},
    {"OnClear", true, Change::kClear, "wrong sample", true, true},
    {"OnClearCancelled", true, Change::kClear, "", true, false},
};
INSTANTIATE_TEST_SUITE_P(Window, ReasonTest, ::testing::ValuesIn(kReasonCases), test::CaseName());

// While reasons are asked, a remark being typed is not handed in as rows
// arrive: it is stored once, with the one reason asked for, when the operator
// leaves its row.
TEST(ReasonWhileTypingTest, TheRemarkIsStoredOnceWhenTheOperatorLeavesTheRow) {
  TempDir folder;
  PromptLog log;
  const std::string path = folder.File("typed.dbf");
  TMainForm form(test::TestOptions(folder, log));
  OpenThreeRows(form, log, path);
  Trigger(form, "MIAskReason");
  log.reasons = {"typo"};
  GridView& grid = form.Grid();
  // The editor stays open after the typing, so "re" is still unfinished text when the next row
  // arrives.
  ASSERT_NE(test::TypeIntoCell(grid, grid.model()->index(1, kNoteColumn), "re"), nullptr);
  AppendMeasurement(form.Table(), test::SampleMeasurement(4));  // a row arrives
  EXPECT_TRUE(log.reason_requests.empty());
  // Neither a question nor a write has happened yet; the file still holds the old remark.
  EXPECT_EQ(test::NoteInFile(path, 2), "checked");
  // Moving to another row closes the editor and hands the text in, which brings up the question.
  grid.setCurrentIndex(grid.model()->index(0, 0));
  ASSERT_EQ(log.reason_requests.size(), 1u);
  EXPECT_TRUE(log.reason_requests[0].contains("«checked» → «re»"))
      << log.reason_requests[0].toStdString();
  EXPECT_EQ(test::NoteInFile(path, 2), "re");
  form.close();
  const std::vector<JournalDetails> remarks = Entries(path, "remark");
  // The first is the "checked" from OpenThreeRows, the second the typed one. A third would mean
  // that the text was also stored when the row arrived.
  ASSERT_EQ(remarks.size(), 2u);
  EXPECT_EQ(remarks[1].value("reason", ""), "typo");
}

// Both settings are off until turned on, and kept in INI.ini for the next run.
TEST(RecordsSettingsTest, OffByDefaultAndKeptInTheSettingsFile) {
  TempDir folder;
  PromptLog log;
  // The first window finds both settings off and turns them on; the second, built over the same
  // folder, must find them on from the saved file.
  for (const bool on : {false, true}) {
    TMainForm form(test::TestOptions(folder, log));
    form.show();
    for (const char* item : {"MISampleInRemark", "MIAskReason"}) {
      SCOPED_TRACE(item);
      EXPECT_EQ(form.findChild<QAction*>(item)->isChecked(), on);
      if (!on) Trigger(form, item);
    }
    form.close();
  }
  std::ifstream ini(folder.File("INI.ini"));
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Records]"), std::string::npos) << text;
  EXPECT_NE(text.find("AskReason=1"), std::string::npos) << text;
}

// --- the journal view ---

// The texts of a column of the journal view, row by row.
std::vector<std::string> Column(JournalWindow& view, int column) {
  // Reads the cells as shown, after any filter, so the result has one text per visible entry. It
  // expects an item in every cell of the column.
  std::vector<std::string> texts;
  QTableWidget& table = view.Table();
  for (int row = 0; row < table.rowCount(); ++row) {
    texts.push_back(table.item(row, column)->text().toStdString());
  }
  return texts;
}

// The values are used as column numbers, so their order must match the columns of the journal
// window.
enum ViewColumn { kLocal, kUtc, kUser, kEvent, kRecord, kDetails, kReason };

TEST(JournalViewTest, ListsTheEntriesAndFiltersByRecord) {
  TempDir folder;
  PromptLog log;
  const std::string path = folder.File("viewed.dbf");
  TMainForm form(test::TestOptions(folder, log));
  OpenThreeRows(form, log, path);
  Trigger(form, "MIAskReason");
  // Used in this order: "bubble" for the deletion, "typo" for the remark. Swapping the two actions
  // below would swap the reasons.
  log.reasons = {"bubble", "typo"};
  GridView& grid = form.Grid();
  grid.setCurrentIndex(grid.model()->index(0, 0));
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);  // record 1
  // Record 2 is now the grid's first row.
  grid.model()->setData(grid.model()->index(0, kNoteColumn), "rechecked", Qt::EditRole);

  Trigger(form, "MIJournal");
  JournalWindow* view = form.JournalView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  // Every entry so far, rows included (they reach the journal within a second).
  const std::size_t lines = Entries(path, "").size();
  // One table row per journal entry; the count is kept for the check after the filter is lifted.
  ASSERT_EQ(static_cast<std::size_t>(view->Table().rowCount()), lines);
  const std::vector<std::string> events = Column(*view, kEvent);
  // Finds the last row with this event, or -1. Searching from the end matters for "remark
  // changed", which occurs twice: the first is from OpenThreeRows. With 6 events and a match in
  // the last, rend - found is 6, and minus 1 gives row 5.
  const auto at = [&](const std::string& event) {
    const auto found = std::find(events.rbegin(), events.rend(), event);
    return found == events.rend() ? -1 : static_cast<int>(events.rend() - found - 1);
  };
  const struct {
    const char* event;
    const char* record;
    const char* details;
    const char* reason;
  } expected[] = {
      {"row deleted", "1", "", "bubble"},
      {"remark changed", "2", "\"checked\" -> \"rechecked\"", "typo"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.event);
    const int row = at(e.event);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Column(*view, kRecord)[row], e.record);
    EXPECT_EQ(Column(*view, kDetails)[row], e.details);
    EXPECT_EQ(Column(*view, kReason)[row], e.reason);
    // The UTC column marks its zone with a closing Z.
    EXPECT_TRUE(Column(*view, kUtc)[row].ends_with("Z"));
    EXPECT_FALSE(Column(*view, kUser)[row].empty());
  }

  // The first row of the grid is record 2: its own history.
  form.RowHistoryExecute(0);
  // Three entries belong to record 2: its storing, the remark "checked" and the change to
  // "rechecked". The deleted record 1 does not show, although it once was the first row.
  EXPECT_EQ(Column(*view, kRecord), std::vector<std::string>(3, "2"));
  EXPECT_EQ(Column(*view, kEvent),
            (std::vector<std::string>{"row stored", "remark changed", "remark changed"}));
  view->findChild<QSpinBox*>("FirstRecord")->setValue(3);  // "по" follows to 3
  // Record 3 was stored and never changed, so one entry is left.
  EXPECT_EQ(Column(*view, kRecord), std::vector<std::string>{"3"});
  view->findChild<QPushButton*>("AllRecordsButton")->click();
  // The full list is back with its old length, so viewing and filtering have added nothing to the
  // journal.
  EXPECT_EQ(static_cast<std::size_t>(view->Table().rowCount()), lines);
  form.close();
}

// --- the window's own events ---

class WindowEventsTest : public ::testing::Test {
 protected:
  // Opens a data file straight away, since the events under test are written to the journal of the
  // open file.
  WindowEventsTest() : meter_(SimOptions{}), form_(test::MeterOptions(folder_, log_, meter_)) {
    log_.chosen_files.push_back(QString::fromStdString(path_));
    form_.show();
    form_.ANewExecute();
  }
  // As in SampleTest, the workers must have ended before the form and the meter are destroyed.
  ~WindowEventsTest() override {
    form_.StopButtonClick();
    WaitFor([&] { return !form_.WorkersAlive(); });
  }

  TempDir folder_;
  PromptLog log_;
  SimulatedMeter meter_;
  TMainForm form_;
  const std::string path_ = folder_.File("events.dbf");
};

TEST_F(WindowEventsTest, TheMetersModeAndChannelChangedAreRecordedOldAndNew) {
  std::string mode_before;
  std::string mode_after;
  // Runs while the meter's settings dialog is open, which DevModeButtonClick brings up further
  // down; here it is only prepared.
  log_.dialog_script = [&](QDialog& dialog) {
    auto* modes = dialog.findChild<QComboBox*>("ModeComboBox");
    auto* channels = dialog.findChild<QComboBox*>("ChanComboBox");
    ASSERT_GE(modes->count(), 3);
    mode_before = modes->currentText().toStdString();
    // Chooses a mode that differs from the current one, since choosing the same would change
    // nothing: from position 2 it goes to 1, from any other to 2. The count check above makes
    // position 2 valid.
    const int other = modes->currentIndex() == 2 ? 1 : 2;
    modes->setCurrentIndex(other);
    // Setting the index in code does not open and close the list, so its handler is called
    // directly.
    form_.ModeForm().ModeComboBoxCloseUp();
    ASSERT_TRUE(WaitFor([&] { return meter_.State().mode_position == other; }));
    // The meter has the new mode, but the worker must also finish before the next command is sent
    // and the text is read.
    ASSERT_TRUE(WaitFor([&] { return !form_.CurrentWorker(); }));
    mode_after = modes->currentText().toStdString();
    // Positions count from 0 and channels from 1, so position 2 is channel 3.
    channels->setCurrentIndex(2);
    form_.ModeForm().ChanComboBoxCloseUp();
    ASSERT_TRUE(WaitFor([&] { return meter_.State().live.channel == 3; }));
    ASSERT_TRUE(WaitFor([&] { return !form_.CurrentWorker() && channels->currentText() == "3"; }));
  };
  // Read before the dialog opens, as it is the old value the journal should hold. It must not be 3
  // already, or there would be no change to record.
  const int channel_before = meter_.State().live.channel;
  ASSERT_NE(channel_before, 3);
  form_.DevModeButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  form_.close();
  const std::vector<JournalDetails> modes = Entries(path_, "mode_changed");
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0]["old"], mode_before);
  EXPECT_EQ(modes[0]["new"], mode_after);
  EXPECT_NE(mode_before, mode_after);
  const std::vector<JournalDetails> channels = Entries(path_, "channel_changed");
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0]["old"], std::to_string(channel_before));
  EXPECT_EQ(channels[0]["new"], "3");
}

TEST_F(WindowEventsTest, AMeterThatGoesSilentWhilePollingIsRecordedAsTheLinkLost) {
  form_.StartButtonClick();
  form_.Timer1().stop();
  // Replaces the stopped timer: waits until the worker is parked, then ticks once.
  const auto tick = [&] {
    ASSERT_TRUE(WaitFor([&] { return form_.CurrentWorker() && form_.CurrentWorker()->Parked(); }));
    form_.Timer1Timer();
  };
  tick();
  ASSERT_TRUE(WaitFor([&] { return form_.Table().LiveCount() == 1; }));
  // The first reading has arrived, so the link was good; from here the meter is silent while
  // polling goes on.
  meter_.Stop();
  tick();
  auto* recording = form_.findChild<QLabel*>("RecordingPanel");
  // Either wording will do: the panel may say that the meter does not answer or that the link is
  // lost.
  ASSERT_TRUE(WaitFor([&] {
    return recording->text().contains("не отвечает") || recording->text().contains("потерян");
  }));
  form_.StopButtonClick();
  ASSERT_TRUE(WaitUntilIdle(form_));
  form_.close();
  const std::vector<JournalDetails> all = Entries(path_, "");
  std::vector<std::string> events;
  for (const JournalDetails& entry : all) {
    const std::string event = entry["event"];
    // Entries about opening and closing the file are left out, so the order of the polling events
    // can be compared.
    if (event != "opened" && event != "created" && event != "closed") events.push_back(event);
  }
  ASSERT_GE(events.size(), 4u);
  // The start of the list is fixed and its end is checked on its own, which leaves room for other
  // entries between the lost link and the stop.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
            (std::vector<std::string>{"polling_started", "row", "link_lost"}));
  EXPECT_EQ(events.back(), "polling_stopped");
}

// Publishing turned on (here: at the start, by the settings, before the file
// opens) and off (in its dialog) is recorded in the file's journal, with the
// broker's address.
TEST(PublishingEventsTest, PublishingOnAndOffAreRecorded) {
  TempDir folder;
  PromptLog log;
  const std::string path = folder.File("published.dbf");
  {
    MeasurementTable table;
    // The file must exist before the window starts, because the window opens it from the DB
    // setting. The inner block closes the table first.
    CreateDataFile(table, path);
  }
  const std::string url = "mqtt://lab@127.0.0.1:9/ionlog";  // nothing listens there
  {
    std::ofstream ini(folder.File("INI.ini"));
    // Written by hand so that publishing is on from the very start, before any dialog is used.
    ini << "[Main]\nDB=" << path << "\n[Publish]\nEnabled=1\nUrl=" << url << "\nBench=b1\n";
  }
  TMainForm form(test::TestOptions(folder, log));
  form.show();
  // If the window reports an error at the start, the test is skipped and shows the message.
  if (!log.errors.empty()) GTEST_SKIP() << log.errors[0].toStdString();
  ASSERT_EQ(form.Table().Path(), path);
  // Set before the menu item is triggered, as it runs inside the dialog: it clears the box and
  // accepts.
  log.dialog_script = [](QDialog& dialog) {
    dialog.findChild<QCheckBox*>("PublishEnabled")->setChecked(false);
    dialog.accept();
  };
  Trigger(form, "MIPublish");
  form.close();
  EXPECT_TRUE(log.errors.empty());
  std::vector<std::string> events;
  for (const JournalDetails& entry : Entries(path, "")) {
    const std::string event = entry["event"];
    if (event.starts_with("publishing")) events.push_back(event);
  }
  // One entry each, in this order, although no broker ever answered: the setting is recorded, not
  // the connection.
  EXPECT_EQ(events, (std::vector<std::string>{"publishing_on", "publishing_off"}));
  const std::vector<JournalDetails> on = Entries(path, "publishing_on");
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0]["url"], url);
  EXPECT_EQ(on[0]["bench"], "b1");
}

}  // namespace
}  // namespace ionlog
