// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/eventually.h"

#include <thread>

namespace ionlog::test {

// Polls a condition on the calling thread against a steady clock, which changes of the system time
// do not move.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds within,
                const std::function<void()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!done()) {
    // One last check: the condition may have come true since the loop tested it.
    if (std::chrono::steady_clock::now() > deadline) return done();
    if (step) {
      step();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

}  // namespace ionlog::test
