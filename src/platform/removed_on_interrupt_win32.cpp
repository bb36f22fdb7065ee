// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C, Ctrl+Break and closing the console: the control handler deletes the
// registered files and lets the next handler (the default one ends the
// program) act as before.
#ifdef _WIN32

#include <windows.h>

#include <mutex>

#include "platform/removed_on_interrupt_slots.h"
#include "platform/win32_text.h"

namespace ionlog {
namespace {

BOOL WINAPI RemoveAndPassOn(DWORD) {
  using namespace interrupt_slots;
  for (int i = 0; i < RemovedOnInterrupt::kSlots; ++i) {
    if (ready[i].load()) DeleteFileW(WideFromUtf8(paths[i]).c_str());
  }
  return FALSE;
}

}  // namespace

void InstallInterruptHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(RemoveAndPassOn, TRUE); });
}

}  // namespace ionlog

#endif  // _WIN32
