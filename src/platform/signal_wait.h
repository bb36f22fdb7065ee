// SPDX-License-Identifier: GPL-3.0-or-later
// What a console program's main thread waits for: Ctrl+C (also SIGTERM and
// SIGHUP on POSIX, closing the console on Windows) and wake-ups from other
// threads.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ionlog {

class SignalWait {
 public:
  // Create it on the waiting thread before any other thread starts (on POSIX
  // the threads inherit the blocked signals). One at a time per process.
  SignalWait();
  ~SignalWait();
  SignalWait(const SignalWait&) = delete;
  SignalWait& operator=(const SignalWait&) = delete;

  // A wake-up for the waiting thread, callable from any thread.
  std::function<void()> Waker() const;
  // Waits until Ctrl+C, a wake-up or the deadline; true on Ctrl+C (or SIGTERM,
  // SIGHUP).
  // A signal already pending counts even when the deadline has passed.
  bool Wait(std::optional<std::chrono::steady_clock::time_point> deadline);

  struct State;  // one per system, in its own file

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ionlog
