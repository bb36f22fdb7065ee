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
  if (args.positional.size() != 1) throw std::runtime_error("notebook needs one FILE.dbf");
  const std::string port = PortOption(args);
  SignalWait signals;
  PrepareDevice(args);
  MeasurementTable table;
  OpenOrCreateDataFile(table, args.positional[0]);
  ConsoleHost host(&table, signals);
  const auto worker = TIonRSThread::StartWorker(
      host, false, kBaud, port, DeviceCommand::ReadNotebook, ConsoleWorkerOptions());
  if (!worker) return 1;
  const bool interrupted = RunWorker(*worker, host, signals);
  if (!host.MeterReached()) {
    std::fprintf(stderr, "no answer from the meter\n");
    return 1;
  }
  std::fprintf(stderr, "%d rows stored\n", host.RowsStored());
  return host.MessageShown() || interrupted ? 1 : 0;
}

}  // namespace
}  // namespace ionlog::cli
