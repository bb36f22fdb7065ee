// SPDX-License-Identifier: GPL-3.0-or-later
// The one checksum of the meter's line protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ionlog {

// CRC-16/MODBUS: width 16, poly 0x8005 (reflected 0xA001), init 0xFFFF,
// refin and refout true, xorout 0x0000; check value 0x4B37 for "123456789".
// Requests and notebook records store it low byte first, replies high byte first.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t count);

}  // namespace ionlog
