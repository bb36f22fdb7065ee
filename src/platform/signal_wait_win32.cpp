// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C, Ctrl+Break and closing the console through a console control
// handler; wake-ups through a condition variable.
#ifdef _WIN32

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "platform/signal_wait.h"

namespace ionlog {

// Turns console control events and wake-ups into flags that Wait sleeps on. The handler gets no
// context argument, so it finds the live SignalWait through the global current, while wakers hold
// the State directly. Both set their flag under the State's mutex and then notify; Wait clears the
// flags as it returns.
struct SignalWait::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;
  bool interrupted = false;
};

namespace {

std::mutex current_mutex;
std::shared_ptr<SignalWait::State> current;  // the SignalWait alive, if any

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  // The system runs the handler on a thread of its own. The order is current_mutex, then the
  // State's mutex; nothing else here holds both.
  std::lock_guard lock(current_mutex);
  if (!current) return FALSE;
  {
    std::lock_guard state_lock(current->mutex);
    current->interrupted = true;
  }
  current->changed.notify_all();
  return TRUE;
}

}  // namespace

SignalWait::SignalWait() : state_(std::make_shared<State>()) {
  {
    std::lock_guard lock(current_mutex);
    current = state_;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

SignalWait::~SignalWait() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  std::lock_guard lock(current_mutex);
  current.reset();
}

std::function<void()> SignalWait::Waker() const {
  // The copied shared pointer lets a waker outlive the SignalWait; it then sets a flag that nobody
  // reads.
  return [state = state_] {
    {
      std::lock_guard lock(state->mutex);
      state->woken = true;
    }
    state->changed.notify_all();
  };
}

bool SignalWait::Wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(state_->mutex);
  auto signalled = [&] { return state_->woken || state_->interrupted; };
  if (deadline) {
    state_->changed.wait_until(lock, *deadline, signalled);
  } else {
    state_->changed.wait(lock, signalled);
  }
  // Several wake-ups before this point count as one.
  state_->woken = false;
  const bool interrupted = state_->interrupted;
  state_->interrupted = false;
  return interrupted;
}

}  // namespace ionlog

#endif  // _WIN32
