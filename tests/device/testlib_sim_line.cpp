// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated line of the device tests.
#include "testlib_sim_line.h"

#include <stdexcept>
#include <utility>

namespace ionlog::testing {

// Supplies the fixed meter state, clock and pacing for device tests and joins a simulated meter to
// a real serial port. SimLine builds the meter, then the real port, then the counting port on top
// of it, and only then opens the meter's slave path.
MeterState ExampleMeterState() {
  MeterState state;
  state.serial_number = 1234;
  state.modes = {1, 3, 18};
  state.mode_position = 1;
  state.live = {.mode = 3,
                .ion = 18,
                .channel = 2,
                .unit = 9,
                .value = 3.5f,
                .temperature = 23.25f,
                .time = ExampleClock()};
  return state;
}

LocalDateTime ExampleClock() { return {2024, 12, 14, 12, 34, 56}; }

SimOptions FastSimOptions() {
  SimOptions options;
  options.state = ExampleMeterState();
  // This clock stands still: each call gives the same moment that ExampleMeterState puts into
  // live.time.
  options.clock = ExampleClock;
  options.syn_interval = std::chrono::milliseconds(400);
  options.reply_delay = std::chrono::milliseconds(0);
  options.clear_delay = std::chrono::milliseconds(0);
  options.ack_timeout = std::chrono::milliseconds(1000);
  return options;
}

SimLine::SimLine(SimOptions options)
    : meter(std::move(options)), real_port(MakeSerialPort()), port(*real_port) {
  real_port->Open(meter.SlavePath());
  real_port->Configure(9600);
  // Throwing here ends a test before it talks over a line that was not set up.
  if (real_port->LastError() != 0) throw std::runtime_error("cannot configure the simulated line");
}

}  // namespace ionlog::testing
