// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: one window program per key (the user's settings file) in a log-on
// session. The first start holds a named block of shared memory with its
// window's handle in it; a later start finds the block, brings that window to
// the front itself (the program the user just started may take the
// foreground, a program in the background may not) and ends. Elsewhere the
// window program uses a local socket instead (app/running_instance_local.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ionlog {

class WindowClaim {
 public:
  // Claims key for this process; nullptr when another process holds it. Held
  // until destroyed (or the process ends, however it ends).
  static std::unique_ptr<WindowClaim> Take(const std::string& key);
  ~WindowClaim();
  WindowClaim(const WindowClaim&) = delete;
  WindowClaim& operator=(const WindowClaim&) = delete;
  // The window (its HWND) that a later start brings to the front.
  void SetWindow(std::uintptr_t window);

 private:
  WindowClaim(void* mapping, void* view) : mapping_(mapping), view_(view) {}
  void* mapping_;
  void* view_;
};

// Brings the window of the process that holds key to the front, restored if
// it was minimised; waits up to timeout for that process to show its window.
// False when nobody holds key or no window was shown in time.
bool BringClaimedWindowForward(const std::string& key, std::chrono::milliseconds timeout);

}  // namespace ionlog
