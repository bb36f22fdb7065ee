// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli ports: the serial ports the window offers, in its order.
#include <cstdio>

#include "commands.h"
#include "device/port_discovery.h"
#include "device/sim/demo_port.h"
#include "device/virtual_port.h"

namespace ionlog::cli {
namespace {

int RunPorts(const std::vector<std::string>& arguments);

const CliRegistrar kPortsRegistrar({"ports", "ports", "list the serial ports in order, DEMO last",
                                    RunPorts});

int RunPorts(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(arguments, {});
  if (args.help) {
    PrintUsage(CliCommands().at("ports"));
    return 0;
  }
  if (!args.positional.empty()) throw CliUsageError("ports takes no arguments");
  RegisterDemoPort();
  for (const std::string& name : DiscoverPorts()) std::printf("%s\n", name.c_str());
  for (const std::string& name : VirtualPortNames()) std::printf("%s\n", name.c_str());
  return 0;
}

}  // namespace
}  // namespace ionlog::cli
