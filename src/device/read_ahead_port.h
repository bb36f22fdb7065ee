// SPDX-License-Identifier: GPL-3.0-or-later
// What both serial-port implementations share: the byte-exact read-ahead of
// 4096 bytes and the receive calls over it, each with one time-out for the
// whole call. A port fills the read-ahead its own way.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "device/serial_port.h"

namespace ionlog {

class ReadAheadPort : public SerialPort {
 public:
  std::uint8_t ReceiveByte(int timeout_ms) final;
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) final;
  int LastError() const final { return last_error_; }

 protected:
  using Clock = std::chrono::steady_clock;

  // Refills the empty read-ahead with whatever the driver holds, waiting until
  // deadline for the first byte. False, with last_error_ set, on time-out or a
  // vanished device.
  virtual bool FillReadAhead(Clock::time_point deadline) = 0;
  void DropReadAhead() { head_ = tail_ = 0; }

  std::array<std::uint8_t, 4096> read_ahead_{};
  std::size_t head_ = 0;  // next byte to return
  std::size_t tail_ = 0;  // one past the last byte read ahead
  int last_error_ = 0;
};

}  // namespace ionlog
