// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/numeric_table.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/measurement_text.h"

namespace ionlog {

namespace {

// The fields of a data file, in the order of NumericFieldTexts.
constexpr std::array<std::string_view, kNumericFieldCount> kFields = {
    "N", "NDEV", "MODE", "CHAN", "ION", "VALUE", "UNIT", "T",
    "DEV_DATE", "DEV_TIME", "DATE", "TIME", "NOTE"};

// Blank text gives a cell of kind kEmpty, which Integer, Number and Moment share as their
// fallback. The cell only views the text, so the characters must outlive it.
NumericCell Text(std::string_view text) {
  NumericCell cell;
  if (!text.empty()) {
    cell.kind = NumericCell::Kind::kText;
    cell.text = text;
  }
  return cell;
}

NumericCell Integer(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  // The number must fill the whole text: in "12a" from_chars stops at the a, short of end, so the
  // cell stays text. It takes no leading space or plus sign either, so "+7" stays text too.
  if (text.empty() || std::from_chars(text.data(), end, value).ptr != end) return Text(text);
  NumericCell cell;
  cell.kind = NumericCell::Kind::kInteger;
  cell.integer = value;
  return cell;
}

// The caller parses, because VALUE and T have parsers of their own; a failed parse arrives here as
// nullopt and the cell falls back to the field's own text.
NumericCell Number(std::string_view text, std::optional<double> number) {
  if (!number) return Text(text);
  NumericCell cell;
  cell.kind = NumericCell::Kind::kNumber;
  cell.number = *number;
  return cell;
}

// A clock's date and time as one moment; both blank is an empty cell, and
// anything else that is not a whole moment stays text ("date time").
NumericCell Moment(std::string_view date, std::string_view time, std::string& joined) {
  const auto day = ParseDateText(date);
  const auto seconds = ParseTimeText(time);
  if (day && seconds) {
    NumericCell cell;
    cell.kind = NumericCell::Kind::kMoment;
    cell.date = *day;
    cell.time_of_day = *seconds;
    return cell;
  }
  // The text is built in the caller's string because the cell only views it; a local string would
  // be gone on return. The space goes in only between two non-blank halves, so a lone date or time
  // gets no stray blank.
  joined.assign(date);
  if (!date.empty() && !time.empty()) joined += ' ';
  joined += time;
  return Text(joined);
}

void AppendNumber(std::string& out, double number, std::string_view decimal) {
  char digits[32];
  // Without a format, to_chars gives the shortest text that reads back as the same double, with a
  // dot in any locale. Very small or large numbers may come out with an exponent, such as 1e-05;
  // 32 characters hold any double.
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  for (const char* c = digits; c != end; ++c) {
    // Swapping the dot while copying lets the separator be a string of any length: -12.5 with ","
    // becomes "-12,5".
    if (*c == '.') {
      out += decimal;
    } else {
      out += *c;
    }
  }
}

void AppendMoment(std::string& out, const NumericCell& cell) {
  // For example, 50733 seconds split into 14 hours, 5 minutes (845 % 60) and 33 seconds, printed
  // as 14:05:33.
  const auto seconds = cell.time_of_day.count();
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                                   static_cast<int>(cell.date.year()),
                                   static_cast<unsigned>(cell.date.month()),
                                   static_cast<unsigned>(cell.date.day()),
                                   static_cast<long long>(seconds / 3600),
                                   static_cast<long long>(seconds / 60 % 60),
                                   static_cast<long long>(seconds % 60));
  out.append(text, static_cast<std::size_t>(length));
}

}  // namespace

// The order must match the cells that NumericRowReader::Read fills in, since titles and cells are
// paired by position alone.
const NumericTitles& NumericColumnTitles() {
  static const NumericTitles titles = {
      "№ п/п",           "№ Прибора",     "№ режима измерения", "Канал",
      "Ион",             "Результат измерения", "Размер- ность",  "Температура, °C",
      "Время прибора",   "Время компьютера",    "Пояснения"};
  return titles;
}

std::span<const NumericCell> NumericRowReader::Read(NumericFieldTexts f) {
  // Thirteen fields make eleven cells, as each clock's date and time merge into one. Both moments
  // may fall back to joined text in the same row, so each needs its own string. Refilling cells_
  // and these strings is what ends the life of the previous row's cells.
  cells_ = {Integer(f[0]),
            Integer(f[1]),
            Integer(f[2]),
            Integer(f[3]),
            Text(f[4]),
            Number(f[5], ParseValueText(f[5])),
            Text(f[6]),
            Number(f[7], ParseTemperatureText(f[7])),
            Moment(f[8], f[9], meter_moment_),
            Moment(f[10], f[11], computer_moment_),
            Text(f[12])};
  return cells_;
}

NumericRows TableNumericRows(const MeasurementTable& table) {
  // Nothing is read until scan is called, and each call scans the table anew. The lambda holds the
  // table by reference.
  return {NumericColumnTitles(), [&table](const NumericRowVisitor& visit) {
            // A field the file lacks reads as blank.
            std::vector<int> positions;
            // Only fields the file has are asked for, so slot maps each of the thirteen to its
            // place among the texts that come back. If NDEV alone is missing, N has slot 0, NDEV
            // -1 and MODE 1.
            std::array<int, kFields.size()> slot{};
            for (std::size_t i = 0; i < kFields.size(); ++i) {
              const int position = table.FieldIndex(kFields[i]) + 1;
              slot[i] = position > 0 ? static_cast<int>(positions.size()) : -1;
              if (position > 0) positions.push_back(position);
            }
            // One reader and one fields array serve all rows, so a visitor that wants to keep a
            // cell must copy it, text included, before it returns.
            NumericRowReader reader;
            std::array<std::string_view, kNumericFieldCount> fields;
            table.ScanLiveRows(positions, [&](std::span<const std::string_view> texts) {
              for (std::size_t i = 0; i < fields.size(); ++i) {
                fields[i] = slot[i] < 0 ? std::string_view() : texts[slot[i]];
              }
              visit(reader.Read(fields));
            });
          }};
}

// The text is added to what out already holds, and the decimal separator affects only kNumber
// cells.
void AppendNumericCellText(std::string& out, const NumericCell& cell, std::string_view decimal) {
  switch (cell.kind) {
    case NumericCell::Kind::kEmpty:
      break;
    case NumericCell::Kind::kText:
      out += cell.text;
      break;
    case NumericCell::Kind::kInteger:
      out += std::to_string(cell.integer);
      break;
    case NumericCell::Kind::kNumber:
      AppendNumber(out, cell.number, decimal);
      break;
    case NumericCell::Kind::kMoment:
      AppendMoment(out, cell);
      break;
  }
}

}  // namespace ionlog
