// SPDX-License-Identifier: GPL-3.0-or-later
// The receive calls over the read-ahead.
#include "device/read_ahead_port.h"

#include <algorithm>
#include <cstring>

namespace ionlog {

// Serves bytes out of read_ahead_ between head_ and tail_ and calls FillReadAhead only when the
// two meet, so a request within what is already buffered does not wait.
std::uint8_t ReadAheadPort::ReceiveByte(int timeout_ms) {
  if (head_ == tail_ && !FillReadAhead(Clock::now() + std::chrono::milliseconds(timeout_ms))) {
    return 0;
  }
  last_error_ = 0;
  return read_ahead_[head_++];
}

std::size_t ReadAheadPort::ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t received = 0;
  while (received < count) {
    // A short count leaves last_error_ as the refill set it, and the bytes already copied stay
    // consumed.
    if (head_ == tail_ && !FillReadAhead(deadline)) return received;
    const std::size_t take = std::min(count - received, tail_ - head_);
    std::memcpy(buffer + received, read_ahead_.data() + head_, take);
    head_ += take;
    received += take;
  }
  last_error_ = 0;
  return received;
}

}  // namespace ionlog
