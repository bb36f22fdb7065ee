// SPDX-License-Identifier: GPL-3.0-or-later
// A serial line inside the process, for the simulated meter behind "DEMO": the
// program's end is a SerialPort, the other end a MeterLine. No pseudo-terminal
// and no driver, so it works the same on every system.
#pragma once

#include <functional>
#include <memory>

#include "device/serial_port.h"
#include "device/sim/meter_line.h"

namespace ionlog {

// Starts what serves the far end of a new line and returns what keeps it
// running; may throw SerialPortError.
using LinePeerStarter = std::function<std::shared_ptr<void>(std::unique_ptr<MeterLine> far_end)>;

// A port whose Open() lays a new line, hands its far end to start and keeps
// what start returned until the port closes (or opens again). When the far end
// is closed first, the device has vanished: Lost(), and every call fails.
std::unique_ptr<SerialPort> MakeInProcessPort(LinePeerStarter start);

}  // namespace ionlog
