// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli notebook: downloads the meter's notebook into a data file.
#include <cstdio>
#include <stdexcept>

#include "cli_publish.h"
#include "commands.h"
#include "device_session.h"
#include "records/table_journal.h"

namespace ionlog::cli {
namespace {

struct NotebookOptions {
  std::string port;
  bool trace = false;
  std::string sample;
  PublishOptions publish;
  std::string file;
};

void DeclareNotebook(CLI::App& command, NotebookOptions& options) {
  DeclarePort(command, options.port);
  DeclareTrace(command, options.trace);
  DeclareSample(command, options.sample);
  DeclarePublishing(command, options.publish);
  DeclareDataFile(command, options.file);
}

int RunNotebook(const NotebookOptions& notebook) {
  SignalWait signals;
  const auto publishing = StartPublishing(notebook.publish);  // its thread after the signal mask
  PrepareDevice(notebook.trace);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  // The port first: a port that cannot be opened leaves the data file as it
  // was. The download's first row waits for the file.
  const auto worker =
      TIonRSThread::StartWorker(host, false, kBaud, notebook.port, DeviceCommand::ReadNotebook, options);
  if (!worker) return 1;
  MeasurementTable table;
  TableJournal journal(table, "ionlog-cli");
  journal.SetSource("notebook");
  journal.SetSample(notebook.sample);
  if (publishing) publishing->Follow(table);
  AttachDataFile(*worker, host, table, notebook.file);
  ReportJournalFinding(journal, notebook.file);
  const bool interrupted = RunWorker(*worker, host, signals);
  if (publishing) publishing->Finish();
  CloseDataFileAfterRun(table);
  const NotebookResult result = worker->Downloaded();
  journal.Note("notebook_downloaded",
               {{"port", notebook.port}, {"complete", result.outcome == NotebookOutcome::kComplete}});
  // The worker's last status said how many blocks were read and rows stored.
  if (result.outcome == NotebookOutcome::kNoLink) return 1;  // the meter never answered
  return result.outcome == NotebookOutcome::kComplete && !interrupted ? 0 : 1;
}

const CliRegistrar kNotebook(MakeCliCommand(
    "notebook",
    "download the meter's notebook; one line per stored row; with --publish each stored row is "
    "also published over MQTT",
    DeclareNotebook, RunNotebook));

}  // namespace
}  // namespace ionlog::cli
