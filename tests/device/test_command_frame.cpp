// SPDX-License-Identifier: GPL-3.0-or-later
// The request frames, the checksum and the baud codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/command_frame.h"
#include "device/crc16.h"
#include "device/frame_trace.h"
#include "support/named_cases.h"

namespace ionlog {
namespace {

using test::PrintTo;

// The digits "123456789" are the customary CRC check input, and 0x4B37 is the published result for
// the Modbus variant. With zero length no byte is read, so a null pointer is accepted and the
// starting value 0xFFFF comes back unchanged.
TEST(Crc16Modbus, CatalogueCheckValue) {
  const char* check = "123456789";
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const std::uint8_t*>(check), std::strlen(check)), 0x4B37);
  EXPECT_EQ(Crc16Modbus(nullptr, 0), 0xFFFF);
}

struct FrameCase {
  const char* name;
  DeviceCommand command;
  std::uint8_t parameter;
  const char* hex;
};

class CommandFrameBytes : public ::testing::TestWithParam<FrameCase> {};

// Compares all 19 bytes as text, so a failure shows the whole frame. The command sits at index 2
// and the parameter at index 3: SetChannel with 3 gives "05 03".
TEST_P(CommandFrameBytes, MatchTheMeterRequests) {
  const CommandFrame frame = BuildCommandFrame(GetParam().command, GetParam().parameter);
  EXPECT_EQ(HexBytes(frame.data(), frame.size()), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CommandFrameBytes,
    ::testing::Values(FrameCase{"ReadMeasurement", DeviceCommand::ReadMeasurement, 0,
                                "21 0C 01 00 00 00 00 00 00 00 00 00 00 00 00 1B A5 8C 7C"},
                      FrameCase{"ReadSettings", DeviceCommand::ReadSettings, 0,
                                "21 0C 02 00 00 00 00 00 00 00 00 00 00 00 00 1B A0 4F 7C"},
                      FrameCase{"ClearNotebook", DeviceCommand::ClearNotebook, 0,
                                "21 0C 15 00 00 00 00 00 00 00 00 00 00 00 00 1B 95 98 7C"},
                      FrameCase{"SetChannel3", DeviceCommand::SetChannel, 3,
                                "21 0C 05 03 00 00 00 00 00 00 00 00 00 00 00 1B AF 0C 7C"}),
    test::CaseName());

TEST(CommandFrame, CrcLeavesOutTheStartAndEscBytes) {
  CommandFrame frame = BuildCommandFrame(DeviceCommand::SetMode, 7);
  const std::uint16_t crc = Crc16Modbus(&frame[1], 14);
  // The checksum covers the 14 bytes at indexes 1 to 14 and is stored low byte first. In the
  // ReadMeasurement frame the bytes A5 8C therefore stand for 0x8CA5.
  EXPECT_EQ(frame[16] | (frame[17] << 8), crc);
  frame[0] = 0x00;
  frame[15] = 0x00;
  EXPECT_EQ(Crc16Modbus(&frame[1], 14), crc);
}

TEST(BaudCode, MapsTheMeterRates) {
  EXPECT_EQ(BaudCode(9600), 0);
  EXPECT_EQ(BaudCode(19200), 1);
  EXPECT_EQ(BaudCode(125000), 2);
  EXPECT_EQ(BaudCode(250000), 3);
  // A rate outside the four above falls back to code 0, the same code as 9600.
  EXPECT_EQ(BaudCode(57600), 0);
  EXPECT_EQ(BaudCode(0), 0);
}

}  // namespace
}  // namespace ionlog
