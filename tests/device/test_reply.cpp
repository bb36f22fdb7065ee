// SPDX-License-Identifier: GPL-3.0-or-later
// Which replies are accepted: size, "@", ReplyCrc, and for notebook blocks the
// RecordCrc that decides whether a record is kept.
#include <gtest/gtest.h>

#include "device/crc16.h"
#include "device/reply.h"
#include "support/example_frames.h"

namespace ionlog {
namespace {

// Feeds intact, damaged and rebuilt replies to the acceptance checks. Acceptance looks at the byte
// count, the start byte and the CRC; a second check then decides whether an accepted reply holds a
// record or usable settings. Most cases copy a valid reply and change one part of it, so that a
// refusal points to a single rule.
constexpr const MeasurementReply& kExample = test::kExampleReply;

// A settings reply of serial 1234 with valid CRC: channel, unit, position, count.
SettingsReply MakeSettings(int channel, int position, int count) {
  // Starts as all zeros, so the bytes not set below, 57 to 61, are zero and the CRC does not vary.
  SettingsReply reply{};
  reply[0] = 0x40;
  // The serial number is stored low byte first: 0x04D2 is 1234.
  reply[3] = 0xD2;
  reply[4] = 0x04;
  reply[5] = channel;
  reply[6] = 9;
  reply[7] = position;
  reply[8] = count;
  // Fills all 48 mode slots, bytes 9 to 56, whatever count says.
  for (int k = 1; k <= 48; ++k) reply[8 + k] = k;
  // Covers bytes 1 to 60, leaving out the start byte and byte 61. The CRC is stored high byte
  // first, unlike the serial number.
  const std::uint16_t crc = Crc16Modbus(reply.data() + 1, 60);
  reply[62] = crc >> 8;
  reply[63] = crc & 0xFF;
  return reply;
}

TEST(MeasurementReply, TheExampleIsAcceptedOnlyWhole) {
  EXPECT_TRUE(MeasurementReplyAccepted(kExample, 30));
  // The count must be exactly 30 although the array holds 31 bytes; a notebook block needs all 31.
  EXPECT_FALSE(MeasurementReplyAccepted(kExample, 29));
  EXPECT_FALSE(MeasurementReplyAccepted(kExample, 31));
  MeasurementReply swapped = kExample;
  std::swap(swapped[28], swapped[29]);
  EXPECT_FALSE(MeasurementReplyAccepted(swapped, 30));
  MeasurementReply no_start = kExample;
  // The CRC starts at byte 1, so this reply still has a good one and fails on its start byte
  // alone.
  no_start[0] = 0x16;
  EXPECT_FALSE(MeasurementReplyAccepted(no_start, 30));
  MeasurementReply damaged = kExample;
  damaged[13] ^= 0x01;
  EXPECT_FALSE(MeasurementReplyAccepted(damaged, 30));
  MeasurementReply outside = kExample;  // bytes 27 and 30 are not covered
  outside[27] = 0x55;
  outside[30] = 0xAA;
  EXPECT_TRUE(MeasurementReplyAccepted(outside, 30));
}

TEST(NotebookBlock, AcceptedBlocksCarryARecordOnlyWithTheirRecordCrc) {
  EXPECT_TRUE(NotebookBlockAccepted(kExample, 31));
  EXPECT_FALSE(NotebookBlockAccepted(kExample, 30));
  EXPECT_TRUE(NotebookBlockHasRecord(kExample));

  // A wrong RecordCrc, with the ReplyCrc made to match the changed bytes.
  MeasurementReply bad_record = kExample;
  // The RecordCrc in bytes 25 and 26 lies inside the range of the ReplyCrc, so the outer CRC has
  // to be computed again or the block would be refused before its record is looked at.
  std::swap(bad_record[25], bad_record[26]);
  const std::uint16_t crc = Crc16Modbus(bad_record.data() + 1, 26);
  bad_record[28] = crc >> 8;
  bad_record[29] = crc & 0xFF;
  EXPECT_TRUE(NotebookBlockAccepted(bad_record, 31));
  EXPECT_FALSE(NotebookBlockHasRecord(bad_record));
}

TEST(SettingsReply, AcceptedAndUsable) {
  struct Case {
    int channel, position, count;
    bool usable;
  };
  // Usable means a channel from 1 to 5, a count from 1 to 48 and a zero-based position below the
  // count: position 2 of 3 passes, position 3 of 3 does not.
  const Case cases[] = {
      {1, 0, 1, true},   {5, 47, 48, true}, {3, 3, 3, false}, {3, 0, 0, false},
      {3, 0, 49, false}, {0, 0, 3, false},  {6, 0, 3, false}, {2, 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.position << " " << c.count);
    const SettingsReply reply = MakeSettings(c.channel, c.position, c.count);
    // Unusable settings are still accepted, since acceptance does not judge the contents.
    EXPECT_TRUE(SettingsReplyAccepted(reply, 64));
    EXPECT_EQ(SettingsReplyUsable(reply), c.usable);
  }
  const SettingsReply good = MakeSettings(1, 0, 1);
  EXPECT_FALSE(SettingsReplyAccepted(good, 63));
  SettingsReply swapped = good;
  std::swap(swapped[62], swapped[63]);
  EXPECT_FALSE(SettingsReplyAccepted(swapped, 64));
  SettingsReply uncovered = good;  // byte 61 is not covered
  uncovered[61] = 0x77;
  EXPECT_TRUE(SettingsReplyAccepted(uncovered, 64));
}

}  // namespace
}  // namespace ionlog
