// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli notebook: downloads the meter's notebook into a data file.
#include <cstdio>
#include <stdexcept>

#include "cli_publish.h"
#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

int RunNotebook(const std::vector<std::string>& arguments);

const CliRegistrar kNotebookRegistrar(
    {"notebook", std::string("notebook --port P [--trace] ") + kPublishUsage + " FILE.dbf",
     "download the meter's notebook; one line per stored row; with "
     "--publish each stored row is also published over MQTT",
     RunNotebook});

int RunNotebook(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(arguments, WithPublishOptions({"port"}), {"trace"});
  if (args.help) {
    PrintUsage(CliCommands().at("notebook"));
    return 0;
  }
  if (args.positional.size() != 1) throw CliUsageError("notebook needs one FILE.dbf");
  const std::string port = PortOption(args);
  SignalWait signals;
  const auto publishing = StartPublishing(args);  // its thread after the signal mask
  PrepareDevice(args);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  // The port first: a port that cannot be opened leaves the data file as it
  // was. The download's first row waits for the file.
  const auto worker =
      TIonRSThread::StartWorker(host, false, kBaud, port, DeviceCommand::ReadNotebook, options);
  if (!worker) return 1;
  MeasurementTable table;
  if (publishing) publishing->Follow(table);
  AttachDataFile(*worker, host, table, args.positional[0]);
  const bool interrupted = RunWorker(*worker, host, signals);
  if (publishing) publishing->Finish();
  const NotebookResult result = worker->Downloaded();
  // The worker's last status said how many blocks were read and rows stored.
  if (result.outcome == NotebookOutcome::kNoLink) return 1;  // the meter never answered
  return result.outcome == NotebookOutcome::kComplete && !interrupted ? 0 : 1;
}

}  // namespace
}  // namespace ionlog::cli
