// SPDX-License-Identifier: GPL-3.0-or-later
// A measurement reply decoded into the row the data file keeps.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "device/measurement_decoder.h"
#include "support/example_frames.h"

namespace ionlog {
namespace {

// Shared and const: a test that needs other bytes changes its own copy.
constexpr const MeasurementReply& kExample = test::kExampleReply;
// The computer's clock, passed in so that time and date are predictable. Its single-digit parts
// show the zero padding: 9:5:1 on 7 March becomes 09:05:01 and 07.03.25.
const LocalDateTime kNow{2025, 3, 7, 9, 5, 1};

// Writes the float's bits lowest byte first, whatever the byte order of the host: 0.5f is
// 0x3F000000 and is stored as 00 00 00 3F. The offset must leave room for four bytes; the tests
// use 11 for the value and 15 for the temperature.
void PutFloat(MeasurementReply& reply, std::size_t offset, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) reply[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

TEST(DecodeMeasurement, TheExampleReplyWithAPoint) {
  const MeasurementRecord record = DecodeMeasurement(kExample, "  ", {".", ":"}, kNow);
  EXPECT_EQ(record.ndev, 1234);
  EXPECT_EQ(record.mode, 3);
  EXPECT_EQ(record.chan, 2);
  EXPECT_EQ(record.ion, "K\xE2\x81\xBA");
  EXPECT_EQ(record.unit, "pX");
  EXPECT_EQ(record.value, "3.50 ");
  // The literal is split because C is a hex digit and would otherwise be read as part of the \xB0
  // escape.
  EXPECT_EQ(record.t,
            "23.25 \xC2\xB0"
            "C");
  EXPECT_EQ(record.dev_time, "12:34:56");
  EXPECT_EQ(record.dev_date, "14.12.24");
  EXPECT_EQ(record.time, "09:05:01");
  EXPECT_EQ(record.date, "07.03.25");
  EXPECT_EQ(record.note, "  ");
}

// The pair holds the decimal separator, then the time separator. The first applies to value and
// temperature, the second to both the meter's and the computer's times. The note, UTF-8 text here,
// passes through unchanged.
TEST(DecodeMeasurement, TheExampleReplyWithACommaAndAnotherTimeSeparator) {
  const MeasurementRecord record = DecodeMeasurement(
      kExample, "\xD0\x91\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBD\xD0\xBE\xD1\x82 7", {",", "."}, kNow);
  EXPECT_EQ(record.value, "3,50 ");
  EXPECT_EQ(record.t,
            "23,25 \xC2\xB0"
            "C");
  EXPECT_EQ(record.dev_time, "12.34.56");
  EXPECT_EQ(record.dev_date, "14.12.24");  // dates keep their dots
  EXPECT_EQ(record.time, "09.05.01");
  EXPECT_EQ(record.note, "\xD0\x91\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBD\xD0\xBE\xD1\x82 7");
}

// The cases sit on the edges of each range: month 0 and 13, 31 April, hour 24, second 60. 29
// February is valid in years 24 and 0 but not in 23, and a year byte of 100 is refused.
TEST(DecodeMeasurement, AnInvalidMeterMomentLeavesOnlyTheMetersTimeAndDateEmpty) {
  struct Moment {
    int hour, minute, second, day, month, year;
    bool valid;
  };
  const Moment moments[] = {
      {12, 34, 56, 14, 0, 24, false},  {12, 34, 56, 14, 13, 24, false},
      {12, 34, 56, 31, 4, 24, false},  {12, 34, 56, 0, 4, 24, false},
      {24, 0, 0, 14, 12, 24, false},   {23, 60, 0, 14, 12, 24, false},
      {23, 59, 60, 14, 12, 24, false}, {0, 0, 0, 29, 2, 23, false},
      {0, 0, 0, 29, 2, 24, true},      {23, 59, 59, 31, 12, 99, true},
      {0, 0, 0, 29, 2, 100, false},    {0, 0, 0, 29, 2, 0, true},
  };
  for (const Moment& m : moments) {
    // The checksums are not recomputed after the edits, and decoding still fills the row: checking
    // them is not the decoder's job.
    MeasurementReply reply = kExample;
    reply[19] = m.hour;
    reply[20] = m.minute;
    reply[21] = m.second;
    reply[22] = m.day;
    reply[23] = m.month;
    reply[24] = m.year;
    const MeasurementRecord record = DecodeMeasurement(reply, "  ", {".", ":"}, kNow);
    SCOPED_TRACE(testing::Message() << m.hour << ":" << m.minute << ":" << m.second << " " << m.day
                                    << "." << m.month << "." << m.year);
    // Time and date stand or fall together: 24:00:00 on 14.12.24 loses its good date as well.
    EXPECT_EQ(record.dev_time.empty(), !m.valid);
    EXPECT_EQ(record.dev_date.empty(), !m.valid);
    EXPECT_EQ(record.time, "09:05:01");
    EXPECT_EQ(record.date, "07.03.25");
    EXPECT_EQ(record.value, "3.50 ");
  }
}

// Each NaN empties just its own field; the unit stays even though there is no value beside it.
TEST(DecodeMeasurement, NaNValueAndTemperatureLeaveTheirFieldsEmpty) {
  MeasurementReply reply = kExample;
  PutFloat(reply, 11, std::numeric_limits<float>::quiet_NaN());
  PutFloat(reply, 15, std::numeric_limits<float>::quiet_NaN());
  const MeasurementRecord record = DecodeMeasurement(reply, "  ", {".", ":"}, kNow);
  EXPECT_EQ(record.value, "");
  EXPECT_EQ(record.t, "");
  EXPECT_EQ(record.unit, "pX");
  EXPECT_EQ(record.ndev, 1234);
  EXPECT_EQ(record.dev_time, "12:34:56");
}

// Unknown ion and unit codes do not reject the row, and the value is still formatted, here with a
// three-digit exponent. A temperature of 1000 gives a single space, which differs from the empty
// text that a NaN leaves.
TEST(DecodeMeasurement, CodesBeyondTheTablesGiveEmptyNames) {
  MeasurementReply reply = kExample;
  reply[8] = 45;
  reply[10] = 17;
  PutFloat(reply, 11, 0.5f);
  PutFloat(reply, 15, 1000.0f);
  const MeasurementRecord record = DecodeMeasurement(reply, "  ", {".", ":"}, kNow);
  EXPECT_EQ(record.ion, "");
  EXPECT_EQ(record.unit, "");
  EXPECT_EQ(record.value, "5.00E-001");
  EXPECT_EQ(record.t, " ");
}

}  // namespace
}  // namespace ionlog
