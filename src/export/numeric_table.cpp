// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/numeric_table.h"

#include <charconv>
#include <vector>

#include "common/measurement_fields.h"
#include "common/measurement_text.h"

namespace ionlog {

namespace {

// The fields a row is read from, in the order ReadRow takes them.
constexpr std::array<std::string_view, 13> kFields = {
    "N", "NDEV", "MODE", "CHAN", "ION", "VALUE", "UNIT", "T",
    "DEV_DATE", "DEV_TIME", "DATE", "TIME", "NOTE"};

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
  if (text.empty() || std::from_chars(text.data(), end, value).ptr != end) return Text(text);
  NumericCell cell;
  cell.kind = NumericCell::Kind::kInteger;
  cell.integer = value;
  return cell;
}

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
  joined.assign(date);
  if (!date.empty() && !time.empty()) joined += ' ';
  joined += time;
  return Text(joined);
}

}  // namespace

const std::array<std::string_view, kNumericColumnCount>& NumericColumnTitles() {
  static const std::array<std::string_view, kNumericColumnCount> titles = {
      "№ п/п",           "№ Прибора",     "№ режима измерения", "Канал",
      "Ион",             "Результат измерения", "Размер- ность",  "Температура, °C",
      "Время прибора",   "Время компьютера",    "Пояснения"};
  return titles;
}

void ScanNumericRows(const MeasurementTable& table,
                     const std::function<void(std::span<const NumericCell>)>& visit) {
  // A field the file lacks reads as blank.
  std::vector<int> positions;
  std::array<int, kFields.size()> slot{};
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const int position = table.FieldIndex(kFields[i]) + 1;
    slot[i] = position > 0 ? static_cast<int>(positions.size()) : -1;
    if (position > 0) positions.push_back(position);
  }
  std::array<NumericCell, kNumericColumnCount> cells;
  std::string meter_moment;
  std::string computer_moment;
  table.ScanLiveRows(positions, [&](std::span<const std::string_view> texts) {
    const auto f = [&](std::size_t i) { return slot[i] < 0 ? std::string_view() : texts[slot[i]]; };
    cells = {Integer(f(0)),
             Integer(f(1)),
             Integer(f(2)),
             Integer(f(3)),
             Text(f(4)),
             Number(f(5), ParseValueText(f(5))),
             Text(f(6)),
             Number(f(7), ParseTemperatureText(f(7))),
             Moment(f(8), f(9), meter_moment),
             Moment(f(10), f(11), computer_moment),
             Text(f(12))};
    visit(cells);
  });
}

}  // namespace ionlog
