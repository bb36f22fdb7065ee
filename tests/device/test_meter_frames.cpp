// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated meter's frames, byte for byte, checked by the program's own
// acceptance rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "device/frame_trace.h"
#include "device/sim/meter_frames.h"
#include "support/example_frames.h"
#include "testlib_reply_check.h"
#include "testlib_sim_line.h"

namespace ionlog {
namespace {

using testing::RecordCrcMatches;
using testing::ReplyCrcMatches;

using test::kExampleReply;

// Reassembles a float stored lowest byte first: 00 00 60 40 becomes 0x40600000, which is 3.5. The
// cast comes before the shift because a byte would otherwise be promoted to int, and a shift by 24
// could reach its sign bit.
float FloatAt(const MeasurementReply& reply, std::size_t at) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(reply[at + i]) << (8 * i);
  return std::bit_cast<float>(bits);
}

TEST(EncodeMeasurement, WorkedExample) {
  const MeterState state = testing::ExampleMeterState();
  const MeasurementReply reply = EncodeMeasurement(state.serial_number, state.live);
  // Compared as hex text, so a failure prints both frames in readable form.
  EXPECT_EQ(HexBytes(reply.data(), reply.size()),
            HexBytes(kExampleReply.data(), kExampleReply.size()));
  EXPECT_TRUE(ReplyCrcMatches(reply.data(), reply.size()));
}

// Each frame is built anew from the same state with one fault set, so any difference from the good
// frame is due to that fault.
TEST(EncodeMeasurement, FaultsTouchOnlyTheirBytes) {
  const MeterState state = testing::ExampleMeterState();
  const MeasurementReply good = EncodeMeasurement(state.serial_number, state.live);

  const MeasurementReply bad_reply =
      EncodeMeasurement(state.serial_number, state.live, {.bad_reply_crc = true});
  EXPECT_FALSE(ReplyCrcMatches(bad_reply.data(), bad_reply.size()));
  // Bytes 0 to 27 must be untouched, which confines the damage to the reply checksum behind them.
  EXPECT_TRUE(std::equal(good.begin(), good.begin() + 28, bad_reply.begin()));

  const MeasurementReply bad_record =
      EncodeMeasurement(state.serial_number, state.live, {.bad_record_crc = true});
  // The record checksum lies inside the bytes the reply checksum covers. The outer one still
  // matches, so this fault passes the reply check and is caught only by the record check.
  EXPECT_TRUE(ReplyCrcMatches(bad_record.data(), bad_record.size()));
  EXPECT_FALSE(RecordCrcMatches(bad_record.data()));
  EXPECT_TRUE(RecordCrcMatches(good.data()));

  const MeasurementReply nan_value =
      EncodeMeasurement(state.serial_number, state.live, {.nan_value = true});
  // The checksum is valid for the altered bytes, so a receiver gets the NaN in an intact frame and
  // cannot dismiss it as line damage.
  EXPECT_TRUE(ReplyCrcMatches(nan_value.data(), nan_value.size()));
  EXPECT_TRUE(std::isnan(FloatAt(nan_value, 11)));
  EXPECT_EQ(FloatAt(nan_value, 15), 23.25f);

  const MeasurementReply nan_temperature =
      EncodeMeasurement(state.serial_number, state.live, {.nan_temperature = true});
  EXPECT_EQ(FloatAt(nan_temperature, 11), 3.5f);
  EXPECT_TRUE(std::isnan(FloatAt(nan_temperature, 15)));

  const MeasurementReply bad_date =
      EncodeMeasurement(state.serial_number, state.live, {.invalid_date = true});
  EXPECT_TRUE(ReplyCrcMatches(bad_date.data(), bad_date.size()));
  // Only the month is pushed out of range, to 13; the day keeps its 14.
  EXPECT_EQ(bad_date[23], 13);
  EXPECT_EQ(bad_date[22], 14);
}

// An intact reply whose record check fails is how an empty slot differs from a damaged transfer.
// The serial number is still filled in, low byte first: 1234 is 0x04D2, sent as D2 04.
TEST(EncodeEmptyNotebookSlot, AcceptedWithoutRecord) {
  const MeasurementReply block = EncodeEmptyNotebookSlot(1234);
  EXPECT_TRUE(ReplyCrcMatches(block.data(), block.size()));
  EXPECT_FALSE(RecordCrcMatches(block.data()));
  EXPECT_EQ(block[3] | (block[4] << 8), 1234);
}

// After the serial number D2 04 come channel 04, unit 0B, mode position 03 and mode count 05, then
// the mode codes from byte 9. The four user ions stay at bytes 57 to 60 however short the mode
// list is, and byte 14, just past the five codes, is zero.
TEST(EncodeSettings, Layout) {
  MeterState state = testing::ExampleMeterState();
  state.modes = {1, 2, 3, 45, 47};
  state.mode_position = 3;
  state.user_mode_ions = {33, 34, 35, 36};
  state.live.channel = 4;
  state.live.unit = 11;
  const SettingsReply reply = EncodeSettings(state);
  EXPECT_TRUE(ReplyCrcMatches(reply.data(), reply.size()));
  EXPECT_EQ(HexBytes(reply.data(), 10), "40 00 00 D2 04 04 0B 03 05 01");
  EXPECT_EQ(HexBytes(&reply[9], 5), "01 02 03 2D 2F");
  EXPECT_EQ(HexBytes(&reply[57], 4), "21 22 23 24");
  EXPECT_EQ(reply[14], 0);

  const SettingsReply bad = EncodeSettings(state, {.bad_reply_crc = true});
  EXPECT_FALSE(ReplyCrcMatches(bad.data(), bad.size()));
}

// With 48 codes the list fills bytes 9 to 56 and ends right before the user ions at 57, so one
// more code would run into them.
TEST(EncodeSettings, FullModeList) {
  MeterState state = testing::ExampleMeterState();
  state.modes.clear();
  for (int code = 1; code <= 48; ++code) state.modes.push_back(static_cast<std::uint8_t>(code));
  state.mode_position = 47;
  const SettingsReply reply = EncodeSettings(state);
  EXPECT_EQ(reply[8], 48);
  EXPECT_EQ(reply[56], 48);
}

TEST(ParseRequest, AcceptsOnlyWellFormedFrames) {
  const CommandFrame good = BuildCommandFrame(DeviceCommand::SetUnit, 11);
  const auto parsed = ParseRequest(good.data());
  // Has to end the test on failure, because parsed is dereferenced next.
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->command, DeviceCommand::SetUnit);
  EXPECT_EQ(parsed->parameter, 11);
  // Every round damages one byte of a fresh copy, so a refusal can be put down to that byte alone.
  // Flipping a bit changes the byte whatever value it held.
  for (std::size_t at : {0u, 1u, 2u, 3u, 9u, 15u, 16u, 17u, 18u}) {
    CommandFrame bad = good;
    bad[at] ^= 0x01;
    EXPECT_FALSE(ParseRequest(bad.data())) << "byte " << at;
  }
}

}  // namespace
}  // namespace ionlog
