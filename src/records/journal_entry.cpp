// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a journal line of either form.
#include "records/journal_entry.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace ionlog {

namespace {

// Turns journal lines into fields by two routes. ReadRow takes a compact row entry straight from
// the parser's events into a Row, and gives up at the first thing that does not belong. Read
// builds the JSON of a line and, if it is compact, gives its fields the names of the full form.
// Both remember the last date and offset, which an entry may leave out, so one reader has to be
// given the lines in their order. Digests are turned to hex and local times worked out only when
// reading for people.
bool Number(std::string_view text, std::size_t at, std::size_t size, int& value) {
  if (at + size > text.size()) return false;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + size, value);
  return error == std::errc() && end == first + size;
}

// A base64 digest as the full form writes it (hex); the text itself when it
// is none, so that it matches nothing.
JournalDetails HexOfBase64(const JournalDetails& value) {
  Digest digest{};
  if (value.is_string() && DigestFromBase64(value.get_ref<const std::string&>(), digest)) {
    return HexOf(digest);
  }
  return value;
}

// The events of a line's parse, kept as the names of a compact row entry: any
// other name, a name twice, a nested value or a value of another type stops
// the parse.
class RowEvents : public nlohmann::json_sax<JournalDetails> {
 public:
  // The order must match kNameTexts, as a name's place there becomes its enum value and its bit in
  // seen_. kNames is the count and also stands for "no key yet".
  enum Name { kS, kT, kZ, kRow, kN, kSrc, kSample, kH, kP, kNames };
  static constexpr const char* kNameTexts[kNames] = {"s",   "t",      "z", "row", "n",
                                                     "src", "sample", "h", "p"};

  explicit RowEvents(JournalReader::Row& row) : row_(row) {}
  bool Has(Name name) const { return (seen_ & (1u << name)) != 0; }
  const std::string& Text(Name name) const { return texts_[name]; }

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t value) override {
    if (name_ == kS) {
      row_.seq = value;
    } else if (name_ == kRow) {
      row_.record = value;
    } else if (name_ == kN) {
      row_.n = value;
    } else {
      return false;
    }
    return true;
  }
  // The parser reports integers without a minus sign here, so ordinary entry and record numbers
  // come this way. A value above INT64_MAX is refused, as the cast would not keep it.
  bool number_unsigned(number_unsigned_t value) override {
    return value <= static_cast<number_unsigned_t>(INT64_MAX) &&
           number_integer(static_cast<number_integer_t>(value));
  }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t& value) override {
    // Refuses text where a number belongs, and a bare string before a first key, for which texts_
    // has no place. The swap below hands the old buffer back to the parser, so its room is used
    // again.
    if (name_ == kNames || name_ == kS || name_ == kRow || name_ == kN) return false;
    (name_ == kH ? row_.sha256 : name_ == kP ? row_.prev : texts_[name_]).swap(value);
    return true;
  }
  bool binary(binary_t&) override { return false; }
  // The first object passes and sets the flag; a second one, nested in it, finds the flag set and
  // stops the parse.
  bool start_object(std::size_t) override { return !std::exchange(in_object_, true); }
  bool key(string_t& value) override {
    for (int name = 0; name < kNames; ++name) {
      if (value == kNameTexts[name]) {
        if (Has(static_cast<Name>(name))) return false;
        name_ = static_cast<Name>(name);
        seen_ |= 1u << name;
        return true;
      }
    }
    return false;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  JournalReader::Row& row_;
  Name name_ = kNames;
  unsigned seen_ = 0;
  bool in_object_ = false;
  std::string texts_[kNames];
};

}  // namespace

// False means "not a compact row", which may still be a good entry for Read. The row may be partly
// overwritten by then, but date_ and offset_ are not yet touched. The time, offset, source and
// sample may be missing; the other five names may not.
bool JournalReader::ReadRow(std::string_view line, Row& row) {
  RowEvents events(row);
  if (!JournalDetails::sax_parse(line.begin(), line.end(), &events) ||
      !events.Has(RowEvents::kS) || !events.Has(RowEvents::kRow) || !events.Has(RowEvents::kN) ||
      !events.Has(RowEvents::kH) || !events.Has(RowEvents::kP)) {
    return false;
  }
  const std::string& utc = events.Text(RowEvents::kT);
  // 13 characters are a time of day alone, "03:28:01.123Z", and leave the date as it was; a longer
  // text with a date renews it.
  if (utc.size() != 13 && utc.size() > 10) date_ = utc.substr(0, 10);
  if (events.Has(RowEvents::kZ)) offset_ = events.Text(RowEvents::kZ);
  return true;
}

// Shifts the time by the offset and lets the calendar carry: "2026-12-18T22:30:00.000Z" at
// "+03:00" gives "2026-12-19T01:30:00.000+03:00". Text that does not have the expected lengths,
// digits or a real date comes back unchanged.
std::string LocalTimeOf(std::string_view utc, std::string_view offset) {
  using namespace std::chrono;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int zone_hours = 0, zone_minutes = 0;
  if (utc.size() != 24 || offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') ||
      !Number(utc, 0, 4, year) || !Number(utc, 5, 2, month) || !Number(utc, 8, 2, day) ||
      !Number(utc, 11, 2, hour) || !Number(utc, 14, 2, minute) || !Number(utc, 17, 2, second) ||
      !Number(offset, 1, 2, zone_hours) || !Number(offset, 4, 2, zone_minutes)) {
    return std::string(utc);
  }
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::string(utc);
  // The sign covers the minutes too: "-03:30" is -210 minutes.
  const minutes shift((offset[0] == '-' ? -1 : 1) * (zone_hours * 60 + zone_minutes));
  const sys_seconds local =
      sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + shift;
  // Rounds down, not toward zero, so that the time of day is not negative even before 1970.
  const sys_days local_day = floor<days>(local);
  const year_month_day local_date(local_day);
  const hh_mm_ss time(local - local_day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(local_date.year()),
                static_cast<unsigned>(local_date.month()), static_cast<unsigned>(local_date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text + std::string(utc.substr(19, 4)) + std::string(offset);
}

JournalDetails JournalReader::Read(std::string_view line) {
  JournalDetails entry = JournalDetails::parse(line, nullptr, false);
  if (!entry.is_object() || !entry.contains("s")) return entry;  // none, or the full form
  JournalDetails full;
  std::string utc;
  const auto time = entry.find("t");
  if (time != entry.end() && time->is_string()) {
    utc = time->get<std::string>();
    if (utc.size() == 13) {
      utc = date_ + "T" + utc;  // the time of day alone
    } else if (utc.size() > 10) {
      date_ = utc.substr(0, 10);
    }
  }
  const auto zone = entry.find("z");
  if (zone != entry.end() && zone->is_string()) offset_ = zone->get<std::string>();
  full["seq"] = std::move(entry["s"]);
  full["utc"] = utc;
  if (use_ == kForPeople) full["local"] = LocalTimeOf(utc, offset_);
  // A compact row is known by having "row" and no "e".
  const bool row = !entry.contains("e") && entry.contains("row");
  full["event"] = row ? JournalDetails("row") : std::move(entry["e"]);
  if (row) {
    full["record"] = std::move(entry["row"]);
    full["n"] = entry.value("n", JournalDetails());
    // A row without "src" has the source "poll".
    full["source"] = entry.contains("src") ? std::move(entry["src"]) : JournalDetails("poll");
    if (entry.contains("sample")) full["sample"] = std::move(entry["sample"]);
    // When checking, the digest stays as written, since the chain and the replay read either form;
    // that spares a conversion for each line.
    full["sha256"] = use_ == kForPeople ? HexOfBase64(entry.value("h", JournalDetails()))
                                        : std::move(entry["h"]);
  }
  // Carries over the event's own details in their order. The names of a row are skipped only for a
  // row, because another event may use one of them, such as "n", for a detail of its own.
  for (auto& [key, value] : entry.items()) {
    if (key == "s" || key == "t" || key == "z" || key == "e" || key == "p" ||
        (row && (key == "row" || key == "n" || key == "src" || key == "sample" || key == "h"))) {
      continue;
    }
    full[key] = std::move(value);
  }
  full["prev"] = use_ == kForPeople ? HexOfBase64(entry.value("p", JournalDetails()))
                                    : std::move(entry["p"]);
  return full;
}

}  // namespace ionlog
