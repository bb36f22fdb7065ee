// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair whose master side the test drives by hand: the far
// end of the line for the real serial port.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ionlog::testing {

class PtyPeer {
 public:
  PtyPeer();  // raw mode, like a serial line
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;
  ~PtyPeer();

  const std::string& SlavePath() const { return slave_path_; }
  void Write(const std::vector<std::uint8_t>& bytes);
  // Reads until count bytes came or the deadline passed.
  std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds within);
  // The device vanishes: the slave side sees a hang-up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slave_path_;
};

// CPU time of this process, for showing that waits do not spin.
std::chrono::nanoseconds ProcessCpuTime();

}  // namespace ionlog::testing
