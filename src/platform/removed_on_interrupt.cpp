// SPDX-License-Identifier: GPL-3.0-or-later
// The registered paths live in fixed slots, so that the signal handler (or the
// console's control handler) reads them without allocating or locking.
#include "platform/removed_on_interrupt.h"

#include <atomic>
#include <cstring>

#include "platform/removed_on_interrupt_slots.h"

namespace ionlog {

namespace interrupt_slots {

std::atomic<bool> taken[RemovedOnInterrupt::kSlots];
std::atomic<bool> ready[RemovedOnInterrupt::kSlots];
char paths[RemovedOnInterrupt::kSlots][kMaxPath];

}  // namespace interrupt_slots

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) {
  using namespace interrupt_slots;
  if (path.size() >= kMaxPath) return;
  InstallInterruptHandlers();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (taken[i].compare_exchange_strong(expected, true)) {
      std::memcpy(paths[i], path.c_str(), path.size() + 1);
      ready[i].store(true);
      slot_ = i;
      return;
    }
  }
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  using namespace interrupt_slots;
  if (slot_ < 0) return;
  ready[slot_].store(false);
  taken[slot_].store(false);
}

}  // namespace ionlog
