// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP: the handler unlinks the registered files, puts
// back what the signal did before and raises it again, so the program ends as
// it would have (a signal that was ignored stays ignored: no handler for it).
#ifndef _WIN32

#include <signal.h>
#include <unistd.h>

#include <mutex>

#include "platform/removed_on_interrupt_slots.h"

namespace ionlog {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

void RemoveAndPassOn(int signal) {
  using namespace interrupt_slots;
  for (int i = 0; i < RemovedOnInterrupt::kSlots; ++i) {
    if (ready[i].load()) ::unlink(paths[i]);
  }
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
  }
  // Blocked while this handler runs: delivered with the old action on return.
  ::raise(signal);
}

}  // namespace

void InstallInterruptHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
      ::sigaction(kSignals[i], nullptr, &previous[i]);
      if (previous[i].sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveAndPassOn;
      sigemptyset(&action.sa_mask);
      ::sigaction(kSignals[i], &action, nullptr);
    }
  });
}

}  // namespace ionlog

#endif  // _WIN32
