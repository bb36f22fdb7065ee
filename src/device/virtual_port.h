// Port names that stand for something inside this process rather than a
// device (the simulated meter behind "DEMO"). The port opens the terminal the
// factory hands out and keeps the factory's object alive until it is closed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ionlog {

struct VirtualPortEndpoint {
  std::string device_path;           // the terminal to open in the name's place
  std::shared_ptr<void> keep_alive;  // released after the port has closed the terminal
};

using VirtualPortFactory = std::function<VirtualPortEndpoint()>;

// Registers (or replaces) a virtual port name. Thread-safe.
void RegisterVirtualPort(const std::string& name, VirtualPortFactory factory);

// Runs the factory of name, or returns nothing when name is not a virtual port.
// The factory may throw SerialPortError.
std::optional<VirtualPortEndpoint> StartVirtualPort(const std::string& name);

// The registered names in registration order, for listing after the real ports.
std::vector<std::string> VirtualPortNames();

}  // namespace ionlog
