// The "DEMO" port: a simulated meter per open, with state kept between opens.
#include "device/sim/demo_port.h"

#include <memory>
#include <mutex>
#include <optional>

#include "device/serial_port.h"
#include "device/sim/simulated_meter.h"
#include "device/virtual_port.h"

namespace ionlog {

#ifndef _WIN32
namespace {

struct DemoMemory {
  std::mutex mutex;
  std::optional<MeterState> state;  // none until the first meter ends: the demo's own
};

DemoMemory& Memory() {
  static DemoMemory memory;
  return memory;
}

VirtualPortEndpoint StartDemoMeter() {
  SimOptions options;
  {
    std::lock_guard lock(Memory().mutex);
    if (Memory().state) options.state = *Memory().state;
  }
  options.wire_pacing = true;
  options.live_values = true;
  std::shared_ptr<SimulatedMeter> meter;
  try {
    meter = std::shared_ptr<SimulatedMeter>(new SimulatedMeter(std::move(options)),
                                            [](SimulatedMeter* ended) {
                                              ended->Stop();
                                              std::lock_guard lock(Memory().mutex);
                                              Memory().state = ended->State();
                                              delete ended;
                                            });
  } catch (const std::exception& e) {
    throw SerialPortError(kDemoPortName, PortOpenFailure::kOther, e.what());
  }
  return {meter->SlavePath(), meter};
}

}  // namespace
#endif  // _WIN32

void RegisterDemoPort() {
#ifndef _WIN32
  RegisterVirtualPort(kDemoPortName, StartDemoMeter);
#endif
}

}  // namespace ionlog
