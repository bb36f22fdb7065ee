// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli clear: clears the meter's notebook.
#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

struct ClearOptions {
  std::string port;
  bool trace = false;
};

void DeclareClear(CLI::App& command, ClearOptions& options) {
  DeclarePort(command, options.port);
  DeclareTrace(command, options.trace);
}

int RunClear(const ClearOptions& clear) {
  SignalWait signals;
  PrepareDevice(clear.trace);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  host.SetTable(nullptr);
  const auto worker =
      TIonRSThread::StartWorker(host, false, kBaud, clear.port, DeviceCommand::ClearNotebook, options);
  if (!worker) return 1;
  RunWorker(*worker, host, signals);
  if (host.LastStatus() == " ") {
    std::printf("notebook cleared\n");
    return 0;
  }
  return 1;  // "no ack." or "no answer from the meter" was printed
}

const CliRegistrar kClear(
    MakeCliCommand("clear", "clear the meter's notebook", DeclareClear, RunClear));

}  // namespace
}  // namespace ionlog::cli
