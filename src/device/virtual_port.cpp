// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of virtual port names.
#include "device/virtual_port.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace ionlog {

namespace {

// The mutex guards the list, which keeps the names in the order of their first registration.
struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::string, VirtualPortFactory>> ports;
};

Registry& TheRegistry() {
  // Built on the first call, and thread-safe by the language's rules, so names can be registered
  // even during static initialisation.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterVirtualPort(const std::string& name, VirtualPortFactory factory) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = std::find_if(registry.ports.begin(), registry.ports.end(),
                            [&](const auto& entry) { return entry.first == name; });
  // A name registered again gets the new factory and keeps its place, so the list holds no
  // duplicates.
  if (found != registry.ports.end()) {
    found->second = std::move(factory);
  } else {
    registry.ports.emplace_back(name, std::move(factory));
  }
}

// Gives null for an unknown name. The factory is copied under the lock but called after its
// release, so it may use the registry itself without deadlock, and a slow one does not hold up
// other threads.
std::unique_ptr<SerialPort> MakeVirtualPort(const std::string& name) {
  VirtualPortFactory factory;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = std::find_if(registry.ports.begin(), registry.ports.end(),
                              [&](const auto& entry) { return entry.first == name; });
    if (found == registry.ports.end()) return nullptr;
    factory = found->second;
  }
  return factory();
}

std::vector<std::string> VirtualPortNames() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::vector<std::string> names;
  for (const auto& entry : registry.ports) names.push_back(entry.first);
  return names;
}

}  // namespace ionlog
