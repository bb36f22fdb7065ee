// SPDX-License-Identifier: GPL-3.0-or-later
// The "DEMO" port: a simulated meter per open on an in-process line, with state
// kept between opens.
#include "device/sim/demo_port.h"

#include <memory>
#include <mutex>
#include <optional>

#include "device/serial_port.h"
#include "device/sim/in_process_line.h"
#include "device/sim/simulated_meter.h"
#include "device/virtual_port.h"

namespace ionlog {
namespace {

struct DemoMemory {
  std::mutex mutex;
  std::optional<MeterState> state;  // none until the first meter ends: the demo's own
};

DemoMemory& Memory() {
  static DemoMemory memory;
  return memory;
}

std::shared_ptr<void> StartDemoMeter(std::unique_ptr<MeterLine> line) {
  SimOptions options;
  {
    std::lock_guard lock(Memory().mutex);
    if (Memory().state) options.state = *Memory().state;
  }
  options.wire_pacing = true;
  options.live_values = true;
  try {
    return std::shared_ptr<SimulatedMeter>(new SimulatedMeter(std::move(options), std::move(line)),
                                           [](SimulatedMeter* ended) {
                                             ended->Stop();
                                             std::lock_guard lock(Memory().mutex);
                                             Memory().state = ended->State();
                                             delete ended;
                                           });
  } catch (const std::exception& e) {
    throw SerialPortError(kDemoPortName, PortOpenFailure::kOther, e.what());
  }
}

}  // namespace

void RegisterDemoPort() {
  RegisterVirtualPort(kDemoPortName, [] { return MakeInProcessPort(StartDemoMeter); });
}

}  // namespace ionlog
