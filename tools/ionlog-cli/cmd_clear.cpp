// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli clear: clears the meter's notebook.
#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

int RunClear(const std::vector<std::string>& arguments);

const CliRegistrar kClearRegistrar({"clear", "clear --port P [--trace]",
                                    "clear the meter's notebook", RunClear});

int RunClear(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(arguments, {"port"}, {"trace"});
  if (args.help) {
    PrintUsage(CliCommands().at("clear"));
    return 0;
  }
  if (!args.positional.empty()) throw CliUsageError("clear takes no FILE");
  const std::string port = PortOption(args);
  SignalWait signals;
  PrepareDevice(args);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  host.SetTable(nullptr);
  const auto worker =
      TIonRSThread::StartWorker(host, false, kBaud, port, DeviceCommand::ClearNotebook, options);
  if (!worker) return 1;
  RunWorker(*worker, host, signals);
  if (host.LastStatus() == " ") {
    std::printf("notebook cleared\n");
    return 0;
  }
  return 1;  // "no ack." or "no answer from the meter" was printed
}

}  // namespace
}  // namespace ionlog::cli
