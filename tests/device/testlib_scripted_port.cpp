// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted port of the device tests.
#include "testlib_scripted_port.h"

namespace ionlog::testing {

// Answers reads from a queue of scripted slots, one per byte, where an empty slot is a time-out.
// The Script calls append; ReceiveByte and ReceiveBlock take slots from the front and count them
// in consumed_, which CheckVanished compares with the mark left by ScriptVanish.
void ScriptedPort::Script(const std::vector<std::optional<std::uint8_t>>& reads) {
  script_.insert(script_.end(), reads.begin(), reads.end());
}

void ScriptedPort::ScriptBytes(const std::vector<std::uint8_t>& bytes) {
  script_.insert(script_.end(), bytes.begin(), bytes.end());
}

void ScriptedPort::ScriptTimeouts(int count) { script_.insert(script_.end(), count, kTimeout); }

// An absolute position: with 3 slots read and 5 waiting the mark is 8, and slots scripted
// afterwards are never delivered.
void ScriptedPort::ScriptVanish() { vanish_at_ = consumed_ + script_.size(); }

void ScriptedPort::CheckVanished() {
  if (consumed_ >= vanish_at_) lost = true;
}

void ScriptedPort::Send(const std::uint8_t* data, std::size_t count) {
  sent.insert(sent.end(), data, data + count);
  last_error_ = 0;
}

std::uint8_t ScriptedPort::ReceiveByte(int timeout_ms) {
  byte_read_timeouts.push_back(timeout_ms);
  // Runs ahead of the check on lost, so a hook that sets it fails this very read.
  if (before_read) before_read(static_cast<int>(byte_read_timeouts.size()));
  CheckVanished();
  std::optional<std::uint8_t> next;
  if (!script_.empty() && !lost) {
    next = script_.front();
    script_.pop_front();
    ++consumed_;
  }
  last_error_ = next ? 0 : 1;
  return next.value_or(0);
}

std::size_t ScriptedPort::ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) {
  block_read_timeouts.push_back(timeout_ms);
  std::size_t received = 0;
  // The test on front() asks whether the slot holds a byte, not whether it is nonzero, so a
  // scripted 0 is delivered.
  for (CheckVanished(); received < count && !lost && !script_.empty() && script_.front();
       CheckVanished()) {
    buffer[received++] = *script_.front();
    script_.pop_front();
    ++consumed_;
  }
  // With slots 1, 2, time-out, 3 and a count of 4, the block returns 2 bytes and the next read
  // starts at 3.
  if (received < count && !lost && !script_.empty()) {
    script_.pop_front();  // the time-out ends the block
    ++consumed_;
  }
  last_error_ = received == count ? 0 : 1;
  return received;
}

}  // namespace ionlog::testing
