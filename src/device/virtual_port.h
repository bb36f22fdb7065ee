// SPDX-License-Identifier: GPL-3.0-or-later
// Port names that stand for something inside this process rather than a
// device (the simulated meter behind "DEMO"): opening such a name opens the
// port its factory makes instead of the system's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/serial_port.h"

namespace ionlog {

// Makes the (closed) port that opens the name.
using VirtualPortFactory = std::function<std::unique_ptr<SerialPort>()>;

// Registers (or replaces) a virtual port name. Thread-safe.
void RegisterVirtualPort(const std::string& name, VirtualPortFactory factory);

// The port the name's factory makes, or null when name is not a virtual port.
std::unique_ptr<SerialPort> MakeVirtualPort(const std::string& name);

// The registered names in registration order, for listing after the real ports.
std::vector<std::string> VirtualPortNames();

}  // namespace ionlog
