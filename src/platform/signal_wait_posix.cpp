// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C, SIGTERM, SIGHUP and wake-ups as signals blocked in every thread and taken by
// the waiting thread alone.
#ifndef _WIN32

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "platform/signal_wait.h"

namespace ionlog {

namespace {
constexpr int kWakeSignal = SIGUSR1;
}  // namespace

struct SignalWait::State {
  sigset_t set;
  sigset_t previous;
  pthread_t thread;
};

SignalWait::SignalWait() : state_(std::make_shared<State>()) {
  state_->thread = pthread_self();
  sigemptyset(&state_->set);
  sigaddset(&state_->set, SIGINT);
  sigaddset(&state_->set, SIGTERM);
  // A closed terminal or a dropped ssh connection ends the run as Ctrl+C does,
  // not at once (the default action) with rows stored but not counted.
  sigaddset(&state_->set, SIGHUP);
  sigaddset(&state_->set, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &state_->set, &state_->previous);
}

SignalWait::~SignalWait() {
  // Wake-ups that came after the last wait must not reach the default action.
  const timespec now{0, 0};
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, kWakeSignal);
  while (sigtimedwait(&wake, nullptr, &now) == kWakeSignal) {
  }
  pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

std::function<void()> SignalWait::Waker() const {
  return [thread = state_->thread] { pthread_kill(thread, kWakeSignal); };
}

bool SignalWait::Wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
  int signal = -1;
  if (deadline) {
    const auto left = std::max(*deadline - std::chrono::steady_clock::now(),
                               std::chrono::steady_clock::duration{});
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    signal = sigtimedwait(&state_->set, nullptr, &timeout);
  } else {
    signal = sigwaitinfo(&state_->set, nullptr);
  }
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

}  // namespace ionlog

#endif  // _WIN32
