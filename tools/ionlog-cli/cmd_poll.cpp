// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli poll: polls the meter like Start/Stop of the window, one row per
// answered tick, until --count rows or Ctrl+C.
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "cli_publish.h"
#include "commands.h"
#include "device_session.h"
#include "records/table_journal.h"

namespace ionlog::cli {
namespace {

// The window's interval editor: whole seconds from 3 to 3600, 3 at first.
constexpr int kDefaultIntervalSeconds = 3;
constexpr int kMinIntervalSeconds = 3;
constexpr int kMaxIntervalSeconds = 3600;

struct PollOptions {
  std::string port;
  int interval = kDefaultIntervalSeconds;
  int count = 0;  // no limit
  bool trace = false;
  std::string sample;
  PublishOptions publish;
  std::string file;
};

void DeclarePoll(CLI::App& command, PollOptions& options) {
  DeclarePort(command, options.port);
  AddWholeOption(command, "--interval", "S", "poll every S seconds, 3 to 3600 (3)",
                 kMinIntervalSeconds, kMaxIntervalSeconds,
                 [&options](int seconds) { options.interval = seconds; });
  AddWholeOption(command, "--count", "N", "stop after N rows (else on Ctrl+C)", 1,
                 std::numeric_limits<int>::max(), [&options](int rows) { options.count = rows; });
  DeclareTrace(command, options.trace);
  DeclareSample(command, options.sample);
  DeclarePublishing(command, options.publish);
  DeclareDataFile(command, options.file);
}

int RunPoll(const PollOptions& poll) {
  const Ticks ticks{std::chrono::seconds(poll.interval), poll.count};
  SignalWait signals;
  const auto publishing = StartPublishing(poll.publish);  // its thread after the signal mask
  PrepareDevice(poll.trace);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  // The port first: a port that cannot be opened leaves the data file as it was.
  const auto worker =
      TIonRSThread::StartWorker(host, true, kBaud, poll.port, DeviceCommand::ReadMeasurement, options);
  if (!worker) return 1;
  MeasurementTable table;
  TableJournal journal(table, "ionlog-cli");
  journal.SetSource("poll");
  journal.SetSample(poll.sample);
  if (publishing) publishing->Follow(table);
  AttachDataFile(*worker, host, table, poll.file);
  ReportJournalFinding(journal, poll.file);
  journal.Note("polling_started", {{"port", poll.port}, {"interval", poll.interval}});
  RunWorker(*worker, host, signals, ticks);
  journal.Note("polling_stopped", {{"port", poll.port}, {"rows", host.RowsStored()}});
  if (publishing) publishing->Finish();
  CloseDataFileAfterRun(table);
  if (host.MessageShown()) return 1;
  // Fewer rows than asked for, or none at all, is a run that failed.
  if (ticks.max_rows > 0 && host.RowsStored() < ticks.max_rows) {
    std::fprintf(stderr, "%d of %d rows stored\n", host.RowsStored(), ticks.max_rows);
    return 1;
  }
  if (host.RowsStored() == 0) {
    std::fprintf(stderr, "no row stored\n");
    return 1;
  }
  return 0;
}

const CliRegistrar kPoll(MakeCliCommand(
    "poll",
    "poll as Start/Stop do, every S seconds (3 to 3600); one line per stored row; stop after N "
    "rows or on Ctrl+C; with --publish each stored row is also published over MQTT. One tick in "
    "five only parks (four rows per five ticks), so 60 rows at 10 s take about 12.5 min",
    DeclarePoll, RunPoll));

}  // namespace
}  // namespace ionlog::cli
