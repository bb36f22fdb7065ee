// SPDX-License-Identifier: GPL-3.0-or-later
// The console worker host and the run of a worker from the command line.
#include "device_session.h"

#include <cstdio>
#include <filesystem>

#include "device/device_operations.h"
#include "device/frame_trace.h"
#include "device/sim/demo_port.h"
#include "files/data_file_controller.h"
#include "platform/file_system.h"
#include "platform/regional.h"
#include "records/table_journal.h"
#include "storage/data_files.h"

namespace ionlog::cli {

namespace {

// The data files want a window title, the setting DB and the program's folder;
// the command line has none of them.
class CliDataFileHost : public DataFileHost {
 public:
  void SetWindowTitle(const std::string&) override {}
  std::string SettingDb() const override { return db_; }
  // The path is only held in memory for SettingDb to hand back; it ends with this host.
  void SetSettingDb(const std::string& path) override { db_ = path; }
  std::string ProgramFolder() const override { return Utf8Path(std::filesystem::current_path()); }
  std::string DocumentsFolder() const override { return ionlog::DocumentsFolder(); }

 private:
  std::string db_;
};

}  // namespace

// table_ takes its future from table_promise_, so the promise must stay declared before it in the
// class. The future is shared because each row calls get() again, which a plain future allows only
// once.
ConsoleHost::ConsoleHost(const SignalWait& signals)
    : table_(table_promise_.get_future().share()), wake_(signals.Waker()) {}

// Call this once per host: a second set_value throws std::future_error. A nullptr counts as an
// answer too and releases a waiting row.
void ConsoleHost::SetTable(MeasurementTable* table) { table_promise_.set_value(table); }

void ConsoleHost::ShowStatus(const std::string& text) {
  std::lock_guard lock(output_mutex_);
  // Blank texts are remembered as well, so LastStatus() can be blank although nothing was printed
  // for it.
  last_status_ = text;
  if (text.find_first_not_of(' ') != std::string::npos) std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleHost::AppendMeasurement(const MeasurementRecord& record, bool) {
  // Blocks until SetTable was called, so a worker may already be running while the data file is
  // still being opened.
  MeasurementTable* const table = table_.get();
  if (table == nullptr) throw std::logic_error("no data file for measurements");
  const std::int64_t records_before = table->RecordCount();
  try {
    ionlog::AppendMeasurement(*table, record);
  } catch (...) {
    // A row can be stored and then the file found gone (its rows are written
    // back); the row is stored all the same and is printed before the error.
    if (table->RecordCount() > records_before) PrintStoredRow(*table);
    throw;
  }
  PrintStoredRow(*table);
}

// Reads whichever row the table currently stands on, so it belongs directly after the append.
// Field positions count from 1.
void ConsoleHost::PrintStoredRow(const MeasurementTable& table) {
  std::string line;
  for (int position = 1; position <= static_cast<int>(table.Fields().size()); ++position) {
    if (position > 1) line += '\t';
    line += table.FieldTextAt(position);
  }
  {
    std::lock_guard lock(output_mutex_);
    std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered in blocks; the flush lets a reader see each row as it is
    // stored.
    std::fflush(stdout);
  }
  // The count goes up before the wake, so that RunWorker finds the new number when it checks
  // max_rows.
  ++rows_stored_;
  wake_();
}

void ConsoleHost::ShowMessage(const std::string& text) {
  std::lock_guard lock(output_mutex_);
  message_shown_ = true;
  std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleHost::ShowSettingsDialog(const SettingsDialogContents& contents,
                                     TIonRSThread& settings_worker) {
  // With no callback set this returns at once, which closes the dialog.
  if (on_settings_dialog) on_settings_dialog(contents, settings_worker);
}

void ConsoleHost::RefreshSettingsDialog(const SettingsDialogContents& contents) {
  if (on_refresh) on_refresh(contents);
}

void ConsoleHost::WorkerEnded(std::uint64_t) {
  // Set before the wake; otherwise RunWorker could look, see no end and go back to sleep.
  ended_ = true;
  wake_();
}

// Sleeps until a signal, a wake from the host or the next tick, then looks at the state again.
// Ctrl+C and reaching max_rows both lead to a single Stop(), after which the loop only waits for
// the worker to report its end. Reaching max_rows alone returns false.
bool RunWorker(TIonRSThread& worker, ConsoleHost& host, SignalWait& signals,
               const std::optional<Ticks>& ticks) {
  using Clock = std::chrono::steady_clock;
  bool interrupted = false;
  bool stopping = false;
  std::optional<Clock::time_point> next_tick;
  if (ticks) {
    next_tick = Clock::now() + ticks->interval;
  }
  while (!host.Ended()) {
    const bool enough_rows = ticks && ticks->max_rows > 0 && host.RowsStored() >= ticks->max_rows;
    if (!stopping && (interrupted || enough_rows)) {
      worker.Stop();
      stopping = true;
    }
    // Once stopping, there is no deadline any more: the wait ends through WorkerEnded's wake or
    // another signal.
    if (signals.Wait(stopping ? std::nullopt : next_tick)) interrupted = true;
    if (!stopping && next_tick && Clock::now() >= *next_tick) {
      // A tick that finds the worker busy is dropped, as the window's timer does.
      if (worker.Parked() && !(ticks->max_rows > 0 && host.RowsStored() >= ticks->max_rows)) {
        worker.Resume();
      }
      // Ticks missed while this thread was away are dropped, as the timer drops them.
      *next_tick += ticks->interval;
      if (*next_tick <= Clock::now()) *next_tick = Clock::now() + ticks->interval;
    }
  }
  // Ended() only says that WorkerEnded was called; the caller may close the table only after the
  // worker itself is through.
  worker.WaitUntilEnded();
  return interrupted;
}

void DeclarePort(CLI::App& command, std::string& port) {
  command.add_option("--port", port, "the meter's serial port (ionlog-cli ports lists them; DEMO is a simulated meter)")
      ->type_name("P")
      ->required();
}

void DeclareTrace(CLI::App& command, bool& trace) {
  command.add_flag("--trace", trace, "every frame sent and received in hex on stderr");
}

void DeclareSample(CLI::App& command, std::string& sample) {
  command.add_option("--sample", sample, "the sample the rows are of, recorded in the journal");
}

void DeclareDataFile(CLI::App& command, std::string& file) {
  command
      .add_option("FILE.dbf", file,
                  "the data file the rows are added to (made when it does not exist)")
      ->required();
}

void PrepareDevice(bool trace) {
  RegisterDemoPort();
  if (trace) {
    // The trace goes to stderr so that stdout carries nothing but rows.
    SetFrameTraceSink([](TraceDirection direction, const std::uint8_t* data, std::size_t count) {
      std::fprintf(stderr, "%s %s\n", direction == TraceDirection::kSent ? ">>" : "<<",
                   HexBytes(data, count).c_str());
    });
  }
}

WorkerOptions ConsoleWorkerOptions() {
  WorkerOptions options;
  options.separators.decimal = UserDecimalSeparator();
  options.separators.time = UserTimeSeparator();
  return options;
}

void OpenOrCreateDataFile(MeasurementTable& table, const std::string& path) {
  CliDataFileHost host;
  // The narrow form serves the checks here and the direct Open; OpenDataFile and NewDataFile are
  // given the path as it came.
  const std::string narrow = ToNarrowPath(path);
  if (IsDirectory(narrow)) {
    table.Open(narrow);  // refused: the engine's words and the system's reason
  } else if (PathExists(narrow)) {
    OpenDataFile(table, host, path);
  } else {
    NewDataFile(table, host, path);
  }
  // Catches the case where one of the calls above returns without an exception but leaves the
  // table closed.
  if (!table.IsOpen()) throw std::runtime_error("cannot open data file " + path);
}

void AttachDataFile(TIonRSThread& worker, ConsoleHost& host, MeasurementTable& table,
                    const std::string& path) {
  try {
    OpenOrCreateDataFile(table, path);
  } catch (const std::exception&) {
    // The order matters. Stop comes first, then the null table releases a worker that is blocked
    // in AppendMeasurement; without it WaitUntilEnded could wait forever.
    worker.Stop();
    host.SetTable(nullptr);
    worker.WaitUntilEnded();
    throw;
  }
  host.SetTable(&table);
}

void CloseDataFileAfterRun(MeasurementTable& table) {
  try {
    table.Close();
  } catch (const std::exception& e) {
    // Rows are printed as soon as the table has taken them, so a failing close can come after
    // lines the user has already seen.
    throw std::runtime_error(std::string(e.what()) +
                             "\nRows printed as stored may not be on the disk.");
  }
}

void ReportJournalFinding(TableJournal& journal, const std::string& path) {
  const std::string finding = journal.TakeFinding();
  if (!finding.empty()) std::fprintf(stderr, "%s: %s\n", path.c_str(), finding.c_str());
}

}  // namespace ionlog::cli
