// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli ports: the serial ports the window offers, in its order.
#include <cstdio>

#include "commands.h"
#include "device/port_discovery.h"
#include "device/sim/demo_port.h"
#include "device/virtual_port.h"

namespace ionlog::cli {
namespace {

struct PortsOptions {};

void DeclarePorts(CLI::App&, PortsOptions&) {}

int RunPorts(const PortsOptions&) {
  RegisterDemoPort();
  for (const std::string& name : DiscoverPorts()) std::printf("%s\n", name.c_str());
  for (const std::string& name : VirtualPortNames()) std::printf("%s\n", name.c_str());
  return 0;
}

const CliRegistrar kPorts(MakeCliCommand("ports", "list the serial ports in order, DEMO last",
                                         DeclarePorts, RunPorts));

}  // namespace
}  // namespace ionlog::cli
