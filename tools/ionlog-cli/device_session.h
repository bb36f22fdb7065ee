// SPDX-License-Identifier: GPL-3.0-or-later
// What the device commands of ionlog-cli share: a worker host for the console,
// the run of a worker until its end (Ctrl+C stops it cleanly), the user's
// separators and the data file the rows go to.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "commands.h"
#include "device/ion_rs_thread.h"
#include "platform/signal_wait.h"
#include "storage/measurement_table.h"

namespace ionlog {
class TableJournal;
}

namespace ionlog::cli {

using ionlog::SignalWait;

// The meter's line speed.
constexpr int kBaud = 9600;

// Device output: every stored row as one tab-separated line on stdout (the
// fields as the file reads them back); status texts that are not blank and
// message boxes as lines on stderr ("no answer since <TIME of the last stored
// row>", "port lost", "port back").
class ConsoleHost : public WorkerHost {
 public:
  // Each stored row and the end of a worker wake the thread waiting in signals.
  explicit ConsoleHost(const SignalWait& signals);

  // Where rows are stored, given once the port is open; nullptr for commands
  // that store no rows. A row waits for it.
  void SetTable(MeasurementTable* table);

  int RowsStored() const { return rows_stored_; }
  // Whether a message box was shown (an error or the notebook warning).
  bool MessageShown() const { return message_shown_; }
  bool ApplicationEndRequested() const { return end_requested_; }
  const std::string& LastStatus() const { return last_status_; }
  bool Ended() const { return ended_; }

  // The settings command's part of the dialog; the dialog closes when it returns.
  std::function<void(const SettingsDialogContents&, TIonRSThread&)> on_settings_dialog;
  std::function<void(const SettingsDialogContents&)> on_refresh;

  void LockControls() override {}
  void UnlockControls() override {}
  void ShowStatus(const std::string& text) override;
  void AppendMeasurement(const MeasurementRecord& record, bool show_row) override;
  void ActivityIndicator(bool) override {}
  void ShowProgress() override {}
  void ProgressStep() override {}
  void HideProgress() override {}
  void ShowMessage(const std::string& text) override;
  void ShowSettingsDialog(const SettingsDialogContents& contents,
                          TIonRSThread& settings_worker) override;
  void RefreshSettingsDialog(const SettingsDialogContents& contents) override;
  void RequestApplicationEnd() override { end_requested_ = true; }
  void WorkerEnded(std::uint64_t worker_id) override;

 private:
  // The current row, just stored, as one line on stdout.
  void PrintStoredRow(const MeasurementTable& table);

  std::promise<MeasurementTable*> table_promise_;
  std::shared_future<MeasurementTable*> table_;
  std::function<void()> wake_;
  std::mutex output_mutex_;
  std::string last_status_;
  std::atomic<int> rows_stored_{0};
  std::atomic<bool> message_shown_{false};
  std::atomic<bool> end_requested_{false};
  std::atomic<bool> ended_{false};
};

// Polling ticks: Resume at every interval, dropped while the worker is busy.
struct Ticks {
  std::chrono::seconds interval;
  int max_rows = 0;  // stop after this many rows; 0: no limit
};

// Waits for the worker's end; Ctrl+C (and max_rows) stop it cleanly. With
// ticks, resumes the parked worker like the window's timer. True when the run
// was stopped by Ctrl+C.
bool RunWorker(TIonRSThread& worker, ConsoleHost& host, SignalWait& signals,
               const std::optional<Ticks>& ticks = std::nullopt);

// The options every device command takes: --port P (required) and --trace.
void DeclarePort(CLI::App& command, std::string& port);
void DeclareTrace(CLI::App& command, bool& trace);
// --sample TEXT of the commands that store rows: recorded with each row in the
// data file's journal.
void DeclareSample(CLI::App& command, std::string& sample);
// FILE.dbf of poll and notebook: the data file their rows are added to.
void DeclareDataFile(CLI::App& command, std::string& file);

// Everything a device command does before it starts a worker: registers the
// "DEMO" port and, with trace, hex-traces every frame on stderr.
void PrepareDevice(bool trace);

// The worker options of this user: the separators of the regional settings.
WorkerOptions ConsoleWorkerOptions();

// Opens FILE.dbf, or creates it with the measurement fields when it does not exist.
void OpenOrCreateDataFile(MeasurementTable& table, const std::string& path);

// For a worker started on an open port: opens or creates the data file at
// path and gives it to host. When that fails, the worker is stopped and waited
// for before the error is thrown on.
void AttachDataFile(TIonRSThread& worker, ConsoleHost& host, MeasurementTable& table,
                    const std::string& path);

// Closes the data file at the end of a run, its last sync included. When the
// disk refuses it, throws the error with a line saying that rows printed as
// stored may not be on the disk.
void CloseDataFileAfterRun(MeasurementTable& table);

// Says on stderr what the data file's journal found when the file was opened
// (a mismatch between the file and its journal), if anything.
void ReportJournalFinding(TableJournal& journal, const std::string& path);

}  // namespace ionlog::cli
