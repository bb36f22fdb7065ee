// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-16/MODBUS, bitwise form.
#include "device/crc16.h"

namespace ionlog {

// Computes the checksum bit by bit, without a lookup table; a count of 0 reads no data and returns
// 0xFFFF.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
    }
  }
  return crc;
}

}  // namespace ionlog
