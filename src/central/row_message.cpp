// SPDX-License-Identifier: GPL-3.0-or-later
// The row message: from a data file record, to JSON and back.
#include "central/row_message.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "central/flat_json.h"
#include "central/local_zone.h"
#include "central/message_fields.h"
#include "common/measurement_fields.h"
#include "common/measurement_text.h"
#include "storage/field_codec.h"

namespace ionlog {
namespace {

// Turns a data file record into a row message and its JSON, and reads row and status messages back
// with checks. On the sending side LocalTimesOfRecord gives the local times, RowInstants places
// them, and RowMessageFromRecord and RowMessageJson do the rest. On the receiving side a message
// is parsed as flat JSON under a size limit and then checked field by field; the first check that
// fails throws. Writer and reader each spell out the keys, so a key has to change in both.
constexpr std::string_view kNotebookNote = "Блокнот ";

// The text of a field of the record; empty when the file lacks it.
std::string_view FieldBytes(const std::vector<FieldInfo>& fields, std::string_view bytes,
                            std::string_view name) {
  for (const FieldInfo& field : fields) {
    // A field that runs past the end of bytes counts as missing: offset 10 and width 8 need 18
    // bytes. The view returned points into bytes and must not outlive them.
    if (field.name == name && field.offset + field.width <= static_cast<int>(bytes.size())) {
      return TrimTrailingBlanks(bytes.substr(field.offset, field.width));
    }
  }
  return {};
}

std::int64_t FieldNumber(const std::vector<FieldInfo>& fields, std::string_view bytes,
                         std::string_view name) {
  // A missing field and one that does not decode both read as 0.
  return DecodeInteger(FieldBytes(fields, bytes, name)).value_or(0);
}

std::optional<double> OptionalNumber(const JsonObject& object, std::string_view key) {
  const JsonValue& value = Field(object, key);
  // Null is an allowed absence and gives an empty result; a value of another type than number
  // throws.
  if (std::holds_alternative<std::nullptr_t>(value)) return std::nullopt;
  const auto* number = std::get_if<double>(&value);
  if (number == nullptr) throw std::runtime_error("\"" + std::string(key) + "\" is not a number");
  return *number;
}

bool IsDigits(std::string_view text, std::size_t at, std::size_t count) {
  for (std::size_t i = at; i < at + count; ++i) {
    // The size test comes first, so a text that is too short gives false and is not read past its
    // end.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// YYYY-MM-DDTHH:MM:SS+HH:MM with every part in its range.
bool IsIsoTime(std::string_view text) {
  // The exact length is settled first: the fixed positions used below all lie within 25
  // characters.
  if (text.size() != 25) return false;
  for (const std::size_t at : {0, 5, 8, 11, 14, 17, 20, 23}) {
    if (!IsDigits(text, at, at == 0 ? 4 : 2)) return false;
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      (text[19] != '+' && text[19] != '-') || text[22] != ':') {
    return false;
  }
  const auto two = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  // Second 60 leaves room for a leap second. In "+03:00" the offset's hours stand at 20 and its
  // minutes at 23.
  return two(5) >= 1 && two(5) <= 12 && two(8) >= 1 && two(8) <= 31 && two(11) <= 23 &&
         two(14) <= 59 && two(17) <= 60 && two(20) <= 15 && two(23) <= 59;
}

std::optional<std::string> OptionalTime(const JsonObject& object, std::string_view key) {
  const JsonValue& value = Field(object, key);
  if (std::holds_alternative<std::nullptr_t>(value)) return std::nullopt;
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr || !IsIsoTime(*text)) {
    throw std::runtime_error("\"" + std::string(key) +
                             "\" is not an ISO 8601 time with its offset");
  }
  return *text;
}

}  // namespace

std::string TopicLevel(std::string_view name) {
  std::string level;
  for (const char c : name) {
    // '/' parts MQTT topic levels and '+' and '#' are wildcards, so "lab/2+" becomes "lab_2_", a
    // single level. The cast matters where char is signed: the UTF-8 bytes of Cyrillic letters
    // would be negative, thus below 0x20, and turn into '_'.
    const bool bad = c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20;
    level += bad ? '_' : c;
  }
  return level.empty() ? "bench" : level;
}

// Prefix "lab", bench "a/b" and serial 123 give "lab/a_b/123/rows". The prefix goes in unchanged,
// so it may itself have several levels.
std::string RowTopic(std::string_view prefix, std::string_view bench, std::int64_t meter_serial) {
  return std::string(prefix) + "/" + TopicLevel(bench) + "/" + std::to_string(meter_serial) +
         "/rows";
}

std::string StatusTopic(std::string_view prefix, std::string_view bench) {
  return std::string(prefix) + "/" + TopicLevel(bench) + "/status";
}

// Looks at this moment alone; rows, whose journal or order can settle a repeated hour, go through
// RowInstants instead.
std::optional<std::string> IsoLocalTime(const LocalDateTime& moment) {
  const std::optional<LocalPlacement> placed = PlaceLocal(moment);
  if (!placed) return std::nullopt;
  return IsoTimeAt(moment, placed->earlier);
}

std::optional<LocalDateTime> LocalDateTimeOf(std::string_view date, std::string_view time) {
  const std::optional<std::chrono::year_month_day> day = ParseDateText(date);
  const std::optional<std::chrono::seconds> clock = ParseTimeText(time);
  if (!day || !clock) return std::nullopt;
  // Splits the seconds since midnight: 50733 becomes 14:05:33.
  const std::chrono::hh_mm_ss parts(*clock);
  return LocalDateTime{static_cast<int>(day->year()),
                       static_cast<int>(static_cast<unsigned>(day->month())),
                       static_cast<int>(static_cast<unsigned>(day->day())),
                       static_cast<int>(parts.hours().count()),
                       static_cast<int>(parts.minutes().count()),
                       static_cast<int>(parts.seconds().count())};
}

RowLocalTimes LocalTimesOfRecord(const std::vector<FieldInfo>& fields, std::string_view bytes) {
  const auto text = [&](std::string MeasurementRecord::*member) {
    return FieldBytes(fields, bytes, MeasurementFieldName(member));
  };
  // The meter's pair comes first and the computer's second. Both have the same type, so a swap
  // would still compile and exchange the clocks.
  return {LocalDateTimeOf(text(&MeasurementRecord::dev_date), text(&MeasurementRecord::dev_time)),
          LocalDateTimeOf(text(&MeasurementRecord::date), text(&MeasurementRecord::time))};
}

// Leaves bench, data_file, data_file_name and sent_us for the caller to set; ParseRowMessage
// refuses a message with an empty bench or a data_file that is not a UUID.
RowMessage RowMessageFromRecord(const std::vector<FieldInfo>& fields, std::string_view bytes,
                                std::int64_t record, RowTimes times) {
  RowMessage row;
  row.record = record;
  // A deleted row is still read in full and goes out marked.
  row.deleted = !bytes.empty() && bytes[0] == '*';
  row.n = FieldNumber(fields, bytes, RowNumberFieldName());
  row.meter_serial = FieldNumber(fields, bytes, MeasurementFieldName(&MeasurementRecord::ndev));
  row.mode = FieldNumber(fields, bytes, MeasurementFieldName(&MeasurementRecord::mode));
  row.chan = FieldNumber(fields, bytes, MeasurementFieldName(&MeasurementRecord::chan));
  const auto text = [&](std::string MeasurementRecord::*member) {
    return std::string(FieldBytes(fields, bytes, MeasurementFieldName(member)));
  };
  row.unit = text(&MeasurementRecord::unit);
  row.ion = text(&MeasurementRecord::ion);
  row.value_text = text(&MeasurementRecord::value);
  row.value = ParseValueText(row.value_text);
  row.temperature = ParseTemperatureText(text(&MeasurementRecord::t));
  row.instrument_time = std::move(times.instrument_time);
  row.pc_time = std::move(times.pc_time);
  row.note = text(&MeasurementRecord::note);
  // Told by the opening of the note alone, so the note has to be read before this.
  row.source = row.note.starts_with(kNotebookNote) ? "notebook" : "poll";
  return row;
}

std::string RowMessageJson(const RowMessage& row) {
  // An empty optional is written as null, which OptionalTime and OptionalNumber read back as
  // empty; the key itself is not left out.
  const auto optional = [](const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  return FlatJsonText({{"bench", row.bench},
                       {"meter_serial", row.meter_serial},
                       {"data_file", row.data_file},
                       {"data_file_name", row.data_file_name},
                       {"record", row.record},
                       {"n", row.n},
                       {"instrument_time", optional(row.instrument_time)},
                       {"pc_time", optional(row.pc_time)},
                       {"chan", row.chan},
                       {"mode", row.mode},
                       {"ion", row.ion},
                       {"value", optional(row.value)},
                       {"value_text", row.value_text},
                       {"unit", row.unit},
                       {"temperature", optional(row.temperature)},
                       {"note", row.note},
                       {"source", row.source},
                       {"deleted", row.deleted},
                       {"sent_us", row.sent_us}});
}

RowMessage ParseRowMessage(std::string_view json) {
  const JsonObject object = ParseFlatJson(json, kMaxRowMessageBytes);
  RowMessage row;
  row.bench = TextField(object, "bench", 255);
  if (row.bench.empty()) throw std::runtime_error("\"bench\" is empty");
  row.meter_serial = IntegerField(object, "meter_serial", 0, 99999);
  row.data_file = TextField(object, "data_file", 64);
  if (!IsUuid(row.data_file)) throw std::runtime_error("\"data_file\" is not a UUID");
  row.data_file_name = TextField(object, "data_file_name", 4096);
  row.record = IntegerField(object, "record", 1, 1'000'000'000'000);
  row.n = IntegerField(object, "n", -99999, 99999);
  row.instrument_time = OptionalTime(object, "instrument_time");
  row.pc_time = OptionalTime(object, "pc_time");
  row.chan = IntegerField(object, "chan", -99999, 99999);
  row.mode = IntegerField(object, "mode", -99999, 99999);
  row.ion = TextField(object, "ion", 255);
  row.value = OptionalNumber(object, "value");
  row.value_text = TextField(object, "value_text", 255);
  row.unit = TextField(object, "unit", 255);
  row.temperature = OptionalNumber(object, "temperature");
  row.note = TextField(object, "note", 1024);
  row.source = TextField(object, "source", 16);
  // RowMessageFromRecord sets one of these two. A third source would have to be let in here as
  // well, or its rows are refused.
  if (row.source != "poll" && row.source != "notebook") {
    throw std::runtime_error("\"source\" is neither \"poll\" nor \"notebook\"");
  }
  const auto* deleted = std::get_if<bool>(&Field(object, "deleted"));
  // Only a JSON boolean will do: 0 or "false" is refused, not converted.
  if (deleted == nullptr) throw std::runtime_error("\"deleted\" is not true or false");
  row.deleted = *deleted;
  // 2^53 is as far as a double holds each whole number exactly; as microseconds since 1970 it
  // reaches the year 2255.
  row.sent_us = IntegerField(object, "sent_us", 0, std::int64_t{1} << 53);
  return row;
}

BenchStatus ParseStatusMessage(std::string_view json) {
  const JsonObject object = ParseFlatJson(json, kMaxRowMessageBytes);
  BenchStatus status;
  status.bench = TextField(object, "bench", 255);
  if (status.bench.empty()) throw std::runtime_error("\"bench\" is empty");
  const std::string state = TextField(object, "state", 16);
  if (state != "online" && state != "offline") {
    throw std::runtime_error("\"state\" is neither \"online\" nor \"offline\"");
  }
  status.online = state == "online";
  const std::optional<std::string> time = OptionalTime(object, "time");
  // OptionalTime lets null through, but a status has to tell when it was sent.
  if (!time) throw std::runtime_error("\"time\" is missing");
  status.time = *time;
  // The file's fields are read only from an online status that names a file; otherwise last_record
  // and last_n stay empty, which differs from 0. Here last_record may be 0, for a file without
  // rows, while the record of a row message starts at 1.
  if (status.online && object.contains("data_file")) {
    status.data_file = TextField(object, "data_file", 64);
    if (!IsUuid(*status.data_file)) throw std::runtime_error("\"data_file\" is not a UUID");
    status.data_file_name = TextField(object, "data_file_name", 4096);
    status.last_record = IntegerField(object, "last_record", 0, 1'000'000'000'000);
    status.last_n = IntegerField(object, "last_n", -99999, 99999);
  }
  return status;
}

}  // namespace ionlog
