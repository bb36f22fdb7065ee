// SPDX-License-Identifier: GPL-3.0-or-later
// One stored row as it travels from a bench to the central table: built from
// the record in the data file, written as JSON, and read back and checked by
// the gatherer. The one definition of the message both ends share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/local_clock.h"
#include "storage/field_info.h"

namespace ionlog {

struct RowMessage {
  std::string bench;
  std::int64_t meter_serial = 0;
  std::string data_file;       // the data file's identity (a UUID)
  std::string data_file_name;  // its path on the bench, for people
  std::int64_t record = 0;     // place of the row in the file, from 1, deleted rows counted
  std::int64_t n = 0;          // the row's number N as the file holds it
  std::optional<std::string> instrument_time;  // ISO 8601 with the UTC offset
  std::optional<std::string> pc_time;
  std::int64_t chan = 0;
  std::int64_t mode = 0;
  std::string ion;
  std::optional<double> value;  // null when the meter gave no number ("--")
  std::string value_text;       // the value as the file holds it
  std::string unit;
  std::optional<double> temperature;  // °C
  std::string note;
  std::string source;  // "poll" or "notebook"
  bool deleted = false;
  // When the bench sent it, in microseconds since 1970 by the bench's clock:
  // of two messages about one row the later one holds, whichever is gathered last.
  std::int64_t sent_us = 0;
};

// A bench's retained status as the gatherer reads it: "online" with the data
// file it writes and how far it got, or "offline" (its goodbye or last will).
struct BenchStatus {
  std::string bench;
  bool online = false;
  std::string time;  // when the bench sent it, ISO 8601 with the UTC offset
  std::optional<std::string> data_file;  // the data file's identity; when online with a file
  std::string data_file_name;
  std::optional<std::int64_t> last_record;
  std::optional<std::int64_t> last_n;
};

// The largest message the gatherer takes.
inline constexpr std::size_t kMaxRowMessageBytes = 16 * 1024;

// Where the rows of a bench and meter are published, and the bench's status.
std::string RowTopic(std::string_view prefix, std::string_view bench, std::int64_t meter_serial);
std::string StatusTopic(std::string_view prefix, std::string_view bench);
// A bench name fit for a topic level: '/', '+', '#' and control characters
// become '_'; an empty name becomes "bench".
std::string TopicLevel(std::string_view name);

// A record's two local wall-clock times, the meter's and the computer's;
// empty when the file's texts are not a date and time.
struct RowLocalTimes {
  std::optional<LocalDateTime> instrument_time;
  std::optional<LocalDateTime> pc_time;
};
RowLocalTimes LocalTimesOfRecord(const std::vector<FieldInfo>& fields, std::string_view bytes);

// The same placed in time (RowInstants), ISO 8601 with the UTC offset.
struct RowTimes {
  std::optional<std::string> instrument_time;
  std::optional<std::string> pc_time;
};

// The row message of record number `record` (its bytes as the file holds
// them) of a data file with these fields, its times placed.
RowMessage RowMessageFromRecord(const std::vector<FieldInfo>& fields, std::string_view bytes,
                                std::int64_t record, RowTimes times);

std::string RowMessageJson(const RowMessage& row);
// Reads and checks a message; throws std::runtime_error saying what is wrong.
RowMessage ParseRowMessage(std::string_view json);

// Reads and checks a status message; throws std::runtime_error saying what is wrong.
BenchStatus ParseStatusMessage(std::string_view json);

// A moment of the local clock as ISO 8601 with the UTC offset of that moment
// ("2010-08-27T14:05:33+03:00"), the first of a repeated hour; empty when it
// is not a real calendar moment.
std::optional<std::string> IsoLocalTime(const LocalDateTime& moment);
// A row's "dd.mm.yy" and "hh:nn:ss" texts; empty when they are not a date and time.
std::optional<LocalDateTime> LocalDateTimeOf(std::string_view date, std::string_view time);

}  // namespace ionlog
