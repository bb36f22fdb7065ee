// ionlog-cli clear: clears the meter's notebook.
#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

constexpr int kBaud = 9600;

int RunClear(const std::vector<std::string>& arguments);

const CliRegistrar kRegistrar({"clear", "clear --port P [--trace]", "clear the meter's notebook",
                               RunClear});

int RunClear(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(arguments, {"port"}, {"trace"});
  if (args.help) {
    PrintUsage(CliCommands().at("clear"));
    return 0;
  }
  if (!args.positional.empty()) throw std::runtime_error("clear takes no FILE");
  const std::string port = PortOption(args);
  SignalWait signals;
  PrepareDevice(args);
  ConsoleHost host(nullptr, signals);
  const auto worker = TIonRSThread::StartWorker(
      host, false, kBaud, port, DeviceCommand::ClearNotebook, ConsoleWorkerOptions());
  if (!worker) return 1;
  RunWorker(*worker, host, signals);
  if (host.LastStatus() == " ") {
    std::printf("notebook cleared\n");
    return 0;
  }
  if (host.LastStatus().empty()) std::fprintf(stderr, "no answer from the meter\n");
  return 1;
}

}  // namespace
}  // namespace ionlog::cli
