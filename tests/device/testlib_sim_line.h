// SPDX-License-Identifier: GPL-3.0-or-later
// A simulated meter on a pseudo-terminal with the real serial port opened on
// it: the line most device tests talk over.
#pragma once

#include <memory>

#include "device/serial_port.h"
#include "device/sim/simulated_meter.h"
#include "testlib_counting_port.h"

namespace ionlog::testing {

// The meter of the protocol's worked example: serial 1234, mode 3, ion K+
// (18), channel 2, pX (unit 9), 3.5 at 23.25 degrees, clock 14.12.24 12:34:56.
MeterState ExampleMeterState();
LocalDateTime ExampleClock();

// Quick pacing for tests: replies at once; a SYN every 400 ms, which leaves
// room for ten 20 ms reads between two SYNs even when the reads run late on a
// busy machine.
SimOptions FastSimOptions();

struct SimLine {
  explicit SimLine(SimOptions options);

  SimulatedMeter meter;
  std::unique_ptr<SerialPort> real_port;
  CountingPort port;
};

}  // namespace ionlog::testing
