// The virtual port "DEMO": a simulated meter inside the program, so that a new
// user sees measurements without an instrument.
#pragma once

namespace ionlog {

inline constexpr char kDemoPortName[] = "DEMO";

// Registers "DEMO" with the serial ports (see virtual_port.h). Each open starts
// a simulated meter on a pseudo-terminal, paced like the real line; its mode,
// unit, channel and notebook carry over from one open to the next. Call once at
// start-up, before listing or opening ports. Windows has no pseudo-terminals:
// there is no "DEMO" there.
void RegisterDemoPort();

}  // namespace ionlog
