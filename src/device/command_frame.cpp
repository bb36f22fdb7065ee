// SPDX-License-Identifier: GPL-3.0-or-later
// Building the request frame.
#include "device/command_frame.h"

#include "device/crc16.h"

namespace ionlog {

// Fills the request for the meter over a zeroed array, so bytes 4 to 14 go out as zeros, and turns
// a baud rate into a request parameter.
CommandFrame BuildCommandFrame(DeviceCommand command, std::uint8_t parameter) {
  CommandFrame frame{};
  frame[0] = kRequestStart;
  frame[1] = 0x0C;
  frame[2] = static_cast<std::uint8_t>(command);
  frame[3] = parameter;
  frame[15] = kEsc;
  const std::uint16_t crc = Crc16Modbus(&frame[1], 14);
  // Low byte first: a CRC of 0x4B37 is sent as 0x37, 0x4B.
  frame[16] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[17] = static_cast<std::uint8_t>(crc >> 8);
  frame[18] = kRequestEnd;
  return frame;
}

std::uint8_t BaudCode(int baud) {
  switch (baud) {
    case 19200:
      return 1;
    case 125000:
      return 2;
    case 250000:
      return 3;
    default:
      return 0;
  }
}

}  // namespace ionlog
