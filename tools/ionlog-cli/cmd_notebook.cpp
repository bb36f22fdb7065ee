// ionlog-cli notebook: downloads the meter's notebook into a data file.
#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

constexpr int kBaud = 9600;

int RunNotebook(const std::vector<std::string>& arguments);

const CliRegistrar kRegistrar({"notebook", "notebook --port P [--trace] FILE.dbf",
                               "download the meter's notebook; one line per stored row",
                               RunNotebook});

int RunNotebook(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(arguments, {"port"}, {"trace"});
  if (args.help) {
    PrintUsage(CliCommands().at("notebook"));
    return 0;
  }
  if (args.positional.size() != 1) throw CliUsageError("notebook needs one FILE.dbf");
  const std::string port = PortOption(args);
  SignalWait signals;
  PrepareDevice(args);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  // The port first: a port that cannot be opened leaves the data file as it
  // was. The download's first row waits for the file.
  const auto worker =
      TIonRSThread::StartWorker(host, false, kBaud, port, DeviceCommand::ReadNotebook, options);
  if (!worker) return 1;
  MeasurementTable table;
  AttachDataFile(*worker, host, table, args.positional[0]);
  const bool interrupted = RunWorker(*worker, host, signals);
  const NotebookResult result = worker->Downloaded();
  // The worker's last status said how many blocks were read and rows stored.
  if (result.outcome == NotebookOutcome::kNoLink) return 1;  // the meter never answered
  return result.outcome == NotebookOutcome::kComplete && !interrupted ? 0 : 1;
}

}  // namespace
}  // namespace ionlog::cli
