// SPDX-License-Identifier: GPL-3.0-or-later
// Watches the real serial ports a worker makes: how many were made and closed,
// how many purges (each handshake begins with one) and byte reads there were,
// and lets a test make the line settings fail or the line lose ACK bytes.
#pragma once

#include <atomic>
#include <memory>

#include "device/ion_rs_thread.h"

namespace ionlog::testing {

class PortProbe : public std::enable_shared_from_this<PortProbe> {
 public:
  static std::shared_ptr<PortProbe> Make() { return std::shared_ptr<PortProbe>(new PortProbe); }

  // Makes the platform's ports, each wrapped so that this probe sees it.
  SerialPortFactory Factory();

  std::atomic<int> made{0};
  std::atomic<int> closed{0};  // ports released (opened or not)
  std::atomic<int> purges{0};
  std::atomic<int> byte_reads{0};
  std::atomic<int> acks_sent{0};
  std::atomic<int> last_read_timeout_ms{0};
  std::atomic<bool> fail_configure{false};
  std::atomic<int> lose_acks{0};  // ACK bytes from the meter that never arrive

 private:
  PortProbe() = default;
};

}  // namespace ionlog::testing
