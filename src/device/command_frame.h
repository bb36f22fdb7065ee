// SPDX-License-Identifier: GPL-3.0-or-later
// The 19-byte request frame sent to the meter, its operation codes and the
// single bytes of the line protocol.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ionlog {

inline constexpr std::uint8_t kSyn = 0x16;           // the meter is ready for a request
inline constexpr std::uint8_t kAck = 0x06;           // clear confirmed / notebook block accepted
inline constexpr std::uint8_t kRequestStart = 0x21;  // '!'
inline constexpr std::uint8_t kReplyStart = 0x40;    // '@'
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kRequestEnd = 0x7C;  // '|'

inline constexpr std::size_t kCommandFrameSize = 19;

enum class DeviceCommand : std::uint8_t {
  ReadMeasurement = 1,
  ReadSettings = 2,
  SetMode = 3,
  SetUnit = 4,
  SetChannel = 5,
  ReadNotebook = 6,
  ClearNotebook = 21,
};

// Bytes: '!', 0x0C, command, parameter, eleven zeros, ESC, CRC low, CRC high, '|'.
// The CRC covers bytes 1 to 14.
using CommandFrame = std::array<std::uint8_t, kCommandFrameSize>;

CommandFrame BuildCommandFrame(DeviceCommand command, std::uint8_t parameter = 0);

// Parameter of ReadNotebook: 9600 -> 0, 19200 -> 1, 125000 -> 2, 250000 -> 3, others -> 0.
std::uint8_t BaudCode(int baud);

}  // namespace ionlog
