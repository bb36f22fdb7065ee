// SPDX-License-Identifier: GPL-3.0-or-later
// Rows as numbers ready for analysis, as the .xlsx workbook and the CSV file
// hold them: the row numbers as integers, VALUE and T as numbers (T in °C,
// the unit in its title), the meter's date and time as one moment and the
// computer's as another. A text that is not what its column holds (a VALUE of
// "--", a date the meter got wrong) stays the text it is, so nothing is lost.
// The cells are read from a row's field texts in one place, whether the row
// comes from a data file or from the central store.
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

// The cells of a row, in the order of these columns: "№ п/п", "№ Прибора",
// "№ режима измерения", "Канал", "Ион", "Результат измерения", "Размер- ность",
// "Температура, °C", "Время прибора", "Время компьютера", "Пояснения".
inline constexpr std::size_t kNumericColumnCount = 11;
using NumericTitles = std::array<std::string_view, kNumericColumnCount>;
const NumericTitles& NumericColumnTitles();

// The field texts a row's cells are read from, in this order: N, NDEV, MODE,
// CHAN, ION, VALUE, UNIT, T, DEV_DATE ("dd.mm.yy"), DEV_TIME ("hh:nn:ss"),
// DATE, TIME, NOTE; a field a row lacks is blank.
inline constexpr std::size_t kNumericFieldCount = 13;
using NumericFieldTexts = std::span<const std::string_view, kNumericFieldCount>;

// Reads rows' cells from their field texts; a row's cells stay valid until the
// next row is read (and as long as the texts do).
class NumericRowReader {
 public:
  std::span<const NumericCell> Read(NumericFieldTexts texts);

 private:
  std::array<NumericCell, kNumericColumnCount> cells_;
  std::string meter_moment_;
  std::string computer_moment_;
};

// Rows for the writers: their column titles, and a scan that hands the cells
// of each row, in order, to its visitor (valid during the call). An error of
// the rows' source propagates.
using NumericRowVisitor = std::function<void(std::span<const NumericCell>)>;
struct NumericRows {
  NumericTitles titles;
  std::function<void(const NumericRowVisitor&)> scan;
};

// The live rows of a table, in table order, read without moving its cursor,
// under NumericColumnTitles(). The table must outlive the rows.
NumericRows TableNumericRows(const MeasurementTable& table);

// A cell as plain text: integers and numbers as digits with decimal as the
// separator ("0,000123", "-12,5"), a moment as "2010-08-27 14:05:33", a text
// as it is, empty as nothing.
void AppendNumericCellText(std::string& out, const NumericCell& cell, std::string_view decimal);

}  // namespace ionlog
