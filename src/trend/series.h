// SPDX-License-Identifier: GPL-3.0-or-later
// The measured values of a data file as series over time, one per channel and
// unit, and one per channel for the temperature: what the plot draws and the
// range statistics summarise. Plain C++: the plot window only draws these.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/measurement_text.h"
#include "storage/measurement_table.h"

namespace ionlog {

// A local wall-clock moment in whole seconds since 2000-01-01 00:00:00.
using TrendTime = std::int64_t;

// "dd.mm.yy" and "hh:nn:ss" (any one non-digit between the time's parts, as
// the regional time separator may be) as a moment of the years 2000 to 2099;
// nothing when either text is not a valid date or time.
std::optional<TrendTime> ParseTrendTime(std::string_view date, std::string_view time);
// "YYYY-MM-DD hh:mm:ss".
std::string FormatTrendTime(TrendTime time);

// Ordered by channel, then unit, a channel's temperature after its values.
struct SeriesKey {
  int chan = 0;
  bool temperature = false;  // drawn on the second axis
  std::string unit;          // the UNIT text; kTemperatureUnit for the temperature
  auto operator<=>(const SeriesKey&) const = default;
};
inline constexpr std::string_view kTemperatureUnit = "T °C";

// How the meter wrote a value: digits after its decimal separator (of the
// mantissa when it has an exponent).
struct ValueDigits {
  std::int8_t decimals = 0;
  bool exponent = false;
};
ValueDigits ValueDigitsOf(std::string_view text);

struct TrendPoint {
  TrendTime time = 0;
  double value = 0;      // NaN: a gap (the row's value is not a number)
  std::int64_t row = 0;  // live row of the table, from 0
  std::int32_t n = 0;    // the row's N (five digits in the file)
  ValueDigits digits;
};

struct TrendSeries {
  SeriesKey key;
  std::vector<TrendPoint> points;  // in time order; rows of one moment in table order
  // The points before this one are those that were there before the last read
  // (the rest are new or have moved). 0 for a series that read made.
  std::size_t unchanged = 0;
  // The points are in row order too (no row came with an earlier time than
  // the rows before it).
  bool in_row_order = true;
  // The most decimals among the values; written with an exponent when any was.
  ValueDigits digits;
};

// Reads the live rows of `table` from `first_row` on and hands each point to
// `take` with the key of its series, in row order: the row's value, then its
// temperature when the row has a T. Rows without a valid date and time at all
// cannot be placed and are left out; a table without CHAN, UNIT or VALUE gives
// no points. Returns the number of live rows, the rows read up to.
std::int64_t ReadTrendPoints(const MeasurementTable& table, std::int64_t first_row,
                             const std::function<void(const SeriesKey&, const TrendPoint&)>& take);

// The series of a table's live rows, read once and then extended by appended
// rows. Rows without a valid date and time at all cannot be placed and are
// left out.
class TrendData {
 public:
  // Reads the live rows from `first_row` on (0 for all) into the series. A table
  // without CHAN, UNIT or VALUE gives no series.
  void ReadRows(const MeasurementTable& table, std::int64_t first_row = 0);
  void Clear();

  // Ordered by channel, then unit.
  const std::vector<TrendSeries>& Series() const { return series_; }
  // The live rows read so far: the next ReadRows of appended rows starts here.
  std::int64_t RowsRead() const { return rows_read_; }

 private:
  // The index of the key's series, made (in its place in the order) when new.
  std::size_t SeriesIndex(const SeriesKey& key);

  std::vector<TrendSeries> series_;
  std::int64_t rows_read_ = 0;
};

}  // namespace ionlog
