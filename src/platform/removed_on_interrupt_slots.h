// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by removed_on_interrupt.cpp and the handlers of each system.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/removed_on_interrupt.h"

namespace ionlog {
namespace interrupt_slots {

inline constexpr std::size_t kMaxPath = 4096;
extern std::atomic<bool> taken[RemovedOnInterrupt::kSlots];
extern std::atomic<bool> ready[RemovedOnInterrupt::kSlots];  // paths[i] holds a path
extern char paths[RemovedOnInterrupt::kSlots][kMaxPath];

}  // namespace interrupt_slots

// Installs the system's handlers once per process (removed_on_interrupt_*.cpp).
void InstallInterruptHandlers();

}  // namespace ionlog
