// SPDX-License-Identifier: GPL-3.0-or-later
// The wait between attempts at something that keeps failing (a broker, a
// database): twice as long after each failure, from a first wait up to a last.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace ionlog {

class Backoff {
 public:
  using Clock = std::chrono::steady_clock;

  Backoff(Clock::duration first, Clock::duration last) : first_(first), last_(last), next_(first) {}

  // It worked: the next failure waits the first wait again.
  void Reset() { next_ = first_; }
  // The wait before the next attempt; the one after it is twice as long.
  Clock::duration Next() {
    const Clock::duration wait = next_;
    next_ = std::min(next_ * 2, last_);
    return wait;
  }
  // Sleeps Next(), ending early once stopping is set.
  void Sleep(const std::atomic<bool>& stopping) {
    const Clock::time_point until = Clock::now() + Next();
    while (!stopping && Clock::now() < until) std::this_thread::sleep_for(kStep);
  }

 private:
  static constexpr auto kStep = std::chrono::milliseconds(50);
  const Clock::duration first_;
  const Clock::duration last_;
  Clock::duration next_;
};

}  // namespace ionlog
