// SPDX-License-Identifier: GPL-3.0-or-later
// The table as numbers ready for analysis, as the .xlsx workbook and the CSV
// file hold it: the row numbers as integers, VALUE and T as numbers (T in °C,
// the unit in its title), the meter's date and time as one moment and the
// computer's as another. A text that is not what its column holds (a VALUE of
// "--", a date the meter got wrong) stays the text it is, so nothing is lost.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "storage/measurement_table.h"

namespace ionlog {

struct NumericCell {
  enum class Kind { kEmpty, kText, kInteger, kNumber, kMoment };
  Kind kind = Kind::kEmpty;
  std::string_view text;  // kText
  std::int64_t integer = 0;
  double number = 0;
  // kMoment: a local date and time, as the clock that made it read.
  std::chrono::year_month_day date{};
  std::chrono::seconds time_of_day{0};
};

// The column titles, in the order of the cells of a row: "№ п/п", "№ Прибора",
// "№ режима измерения", "Канал", "Ион", "Результат измерения", "Размер- ность",
// "Температура, °C", "Время прибора", "Время компьютера", "Пояснения".
inline constexpr std::size_t kNumericColumnCount = 11;
const std::array<std::string_view, kNumericColumnCount>& NumericColumnTitles();

// Hands visit the cells of every live row, in table order, without moving the
// cursor; the cells are valid during the call. A table error propagates.
void ScanNumericRows(const MeasurementTable& table,
                     const std::function<void(std::span<const NumericCell>)>& visit);

}  // namespace ionlog
