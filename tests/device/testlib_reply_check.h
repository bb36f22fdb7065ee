// SPDX-License-Identifier: GPL-3.0-or-later
// The CRC checks of the meter's replies, written out independently of the
// decoding code, for checking the simulated meter's frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/crc16.h"

namespace ionlog::testing {

// ReplyCrc: over bytes 1 to size-5, stored high byte first at size-3 (31- and 65-byte replies).
inline bool ReplyCrcMatches(const std::uint8_t* reply, std::size_t size) {
  const std::size_t at = size - 3;
  const std::uint16_t crc = Crc16Modbus(reply + 1, at - 2);
  return reply[at] == (crc >> 8) && reply[at + 1] == (crc & 0xFF);
}

// RecordCrc of a measurement or notebook block: over bytes 5 to 24, low byte first at 25.
inline bool RecordCrcMatches(const std::uint8_t* block) {
  const std::uint16_t crc = Crc16Modbus(block + 5, 20);
  return block[25] == (crc & 0xFF) && block[26] == (crc >> 8);
}

}  // namespace ionlog::testing
