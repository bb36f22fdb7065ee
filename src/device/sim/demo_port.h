// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual port "DEMO": a simulated meter inside the program, so that a new
// user sees measurements without an instrument.
#pragma once

namespace ionlog {

inline constexpr char kDemoPortName[] = "DEMO";

// Registers "DEMO" with the serial ports (see virtual_port.h). Each open starts
// a simulated meter on a line inside the process, paced like the real line;
// its mode, unit, channel and notebook carry over from one open to the next.
// Call once at start-up, before listing or opening ports.
void RegisterDemoPort();

}  // namespace ionlog
