// SPDX-License-Identifier: GPL-3.0-or-later
// Field by field from the reply bytes; the meter's own clock is used only when
// it forms a real calendar moment.
#include "device/measurement_decoder.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "device/name_tables.h"
#include "device/value_format.h"

namespace ionlog {

namespace {

// Turns a reply's raw bytes into one row of the data file. DecodeMeasurement picks each field by
// its offset and hands it to a name table or a formatter; numbers are assembled lowest byte first,
// whatever the computer's own byte order, so 00 00 80 3F reads as 1.0. The meter's clock passes
// through DeviceMoment, which may reject it, while the caller's now is written unchecked.
float FloatAt(const MeasurementReply& reply, std::size_t offset) {
  const std::uint32_t bits = reply[offset] | (reply[offset + 1] << 8) | (reply[offset + 2] << 16) |
                             (static_cast<std::uint32_t>(reply[offset + 3]) << 24);
  return std::bit_cast<float>(bits);
}

std::optional<LocalDateTime> DeviceMoment(const MeasurementReply& reply) {
  namespace at = measurement_reply;
  const LocalDateTime moment{2000 + reply[at::kYear], reply[at::kMonth],  reply[at::kDay],
                             reply[at::kHour],        reply[at::kMinute], reply[at::kSecond]};
  const std::chrono::year_month_day date{std::chrono::year(moment.year),
                                         std::chrono::month(static_cast<unsigned>(moment.month)),
                                         std::chrono::day(static_cast<unsigned>(moment.day))};
  // ok() knows month lengths and leap years: 29 February passes for year byte 24 (2024) but not
  // for 25, and month or day 0 fails.
  if (!date.ok()) return std::nullopt;
  if (moment.hour > 23 || moment.minute > 59 || moment.second > 59) return std::nullopt;
  return moment;
}

std::string TwoDigits(int number) {
  char text[4];
  // The remainder turns 2024 into "24" and bounds the length: even -99 fits into four bytes with
  // its terminator.
  std::snprintf(text, sizeof text, "%02d", number % 100);
  return text;
}

// "dd.mm.yy" with literal dots.
std::string DateText(const LocalDateTime& moment) {
  return TwoDigits(moment.day) + "." + TwoDigits(moment.month) + "." + TwoDigits(moment.year);
}

}  // namespace

std::string TimeText(const LocalDateTime& moment, const LocaleSeparators& separators) {
  return TwoDigits(moment.hour) + separators.time + TwoDigits(moment.minute) + separators.time +
         TwoDigits(moment.second);
}

MeasurementRecord DecodeMeasurement(const MeasurementReply& reply, const std::string& note,
                                    const LocaleSeparators& separators, const LocalDateTime& now) {
  namespace at = measurement_reply;
  MeasurementRecord record;
  // Low byte first: 34 12 in hex gives 0x1234, or 4660.
  record.ndev = reply[at::kSerialNumber] | (reply[at::kSerialNumber + 1] << 8);
  record.mode = reply[at::kMode];
  record.chan = reply[at::kChannel];
  record.unit = UnitNames(reply[at::kUnit]);
  record.ion = IonNames(reply[at::kIon]);
  const float value = FloatAt(reply, at::kValue);
  // A NaN leaves the value field as the new record has it; the rest of the row is still filled in.
  if (!std::isnan(value)) record.value = FormatValue(reply[at::kUnit], value, separators);
  record.t = FormatTemperature(FloatAt(reply, at::kTemperature), separators);
  // Time and date are set together or not at all, so a row never pairs a meter time with a missing
  // meter date.
  if (const auto moment = DeviceMoment(reply)) {
    record.dev_time = TimeText(*moment, separators);
    record.dev_date = DateText(*moment);
  }
  record.time = TimeText(now, separators);
  record.date = DateText(now);
  record.note = note;
  return record;
}

}  // namespace ionlog
