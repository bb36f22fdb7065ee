// SPDX-License-Identifier: GPL-3.0-or-later
// Files that must not outlive an interrupted program: while one is registered,
// Ctrl+C, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and closing the console on
// Windows) remove it before the program ends as it would have without it.
#pragma once

#include <string>

namespace ionlog {

class RemovedOnInterrupt {
 public:
  // Registers path (narrow encoding) for as long as this object lives. At most
  // kSlots paths at a time; beyond that the file is not guarded.
  explicit RemovedOnInterrupt(const std::string& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

  static constexpr int kSlots = 8;

 private:
  int slot_ = -1;
};

}  // namespace ionlog
