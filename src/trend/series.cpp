// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/series.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/measurement_fields.h"
#include "common/measurement_text.h"

namespace ionlog {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::chrono::sys_days kEpoch = std::chrono::year(2000) / 1 / 1;

// "dd.mm.yy" as days since 2000-01-01.
std::optional<std::int64_t> ParseTrendDay(std::string_view date) {
  const std::optional<std::chrono::year_month_day> day = ParseDateText(date);
  if (!day) return std::nullopt;
  return (std::chrono::sys_days(*day) - kEpoch).count();
}

// "hh:nn:ss" as seconds since midnight.
std::optional<std::int64_t> ParseTimeOfDay(std::string_view time) {
  const std::optional<std::chrono::seconds> seconds = ParseTimeText(time);
  if (!seconds) return std::nullopt;
  return seconds->count();
}

}  // namespace

std::optional<TrendTime> ParseTrendTime(std::string_view date, std::string_view time) {
  const std::optional<std::int64_t> day = ParseTrendDay(date), seconds = ParseTimeOfDay(time);
  if (!day || !seconds) return std::nullopt;
  return *day * 86400 + *seconds;
}

std::string FormatTrendTime(TrendTime time) {
  const std::chrono::sys_seconds moment = kEpoch + std::chrono::seconds(time);
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(moment - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

ValueDigits ValueDigitsOf(std::string_view text) {
  // One pass: find_first_of looks up each byte in its set with a call of its own.
  ValueDigits digits;
  bool separator = false, counting = false;
  int decimals = 0;
  for (const char c : text) {
    if (counting && IsDigit(c)) {
      ++decimals;
      continue;
    }
    counting = false;
    if ((c == '.' || c == ',') && !separator) {
      separator = counting = true;
    } else if (c == 'E' || c == 'e') {
      digits.exponent = true;
    }
  }
  digits.decimals = static_cast<std::int8_t>(std::min(decimals, 15));
  return digits;
}

std::size_t TrendData::SeriesIndex(const SeriesKey& key) {
  const auto at =
      std::lower_bound(series_.begin(), series_.end(), key,
                       [](const TrendSeries& s, const SeriesKey& k) { return s.key < k; });
  if (at != series_.end() && at->key == key) return static_cast<std::size_t>(at - series_.begin());
  const auto index = at - series_.begin();
  TrendSeries series;
  series.key = key;
  series_.insert(at, std::move(series));
  return static_cast<std::size_t>(index);
}

void TrendData::Clear() {
  series_.clear();
  rows_read_ = 0;
}

std::int64_t ReadTrendPoints(const MeasurementTable& table, std::int64_t first_row,
                             const std::function<void(const SeriesKey&, const TrendPoint&)>& take) {
  // The fields read for every row, in this order; a field the table lacks
  // reads as blank. The computer's date and time are read only for a row
  // whose meter date and time are not valid.
  enum { kN, kChan, kUnit, kValue, kT, kDevDate, kDevTime, kFields };
  using R = MeasurementRecord;
  static constexpr std::string_view kNames[kFields] = {RowNumberFieldName(),
                                                       MeasurementFieldName(&R::chan),
                                                       MeasurementFieldName(&R::unit),
                                                       MeasurementFieldName(&R::value),
                                                       MeasurementFieldName(&R::t),
                                                       MeasurementFieldName(&R::dev_date),
                                                       MeasurementFieldName(&R::dev_time)};
  const std::int64_t rows = table.LiveCount();
  std::vector<int> positions;
  std::vector<int> slot(kFields, -1);  // per field, its place in positions
  for (int field = 0; field < kFields; ++field) {
    const int index = table.FieldIndex(kNames[field]);
    if (index < 0) continue;
    slot[field] = static_cast<int>(positions.size());
    positions.push_back(index + 1);
  }
  if (slot[kChan] < 0 || slot[kUnit] < 0 || slot[kValue] < 0) return rows;
  std::vector<int> clock_positions;  // DATE and TIME, when the table has both
  for (const std::string_view name :
       {MeasurementFieldName(&R::date), MeasurementFieldName(&R::time)}) {
    if (const int index = table.FieldIndex(name); index >= 0) clock_positions.push_back(index + 1);
  }
  std::vector<std::string_view> views(positions.size());
  std::string_view clock_views[2];
  const auto text = [&views, &slot](int field) {
    return slot[field] < 0 ? std::string_view() : views[slot[field]];
  };
  const auto integer = [](std::string_view digits) {
    std::int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
  };
  // Rows of one day follow each other: the day of the last valid date text is
  // kept, not parsed anew.
  std::string last_date;
  std::int64_t last_day = 0;
  const auto moment = [&](std::string_view date,
                          std::string_view time) -> std::optional<TrendTime> {
    std::optional<std::int64_t> day;
    if (!last_date.empty() && date == last_date) {
      day = last_day;
    } else if ((day = ParseTrendDay(date))) {
      last_date.assign(date);
      last_day = *day;
    }
    const std::optional<std::int64_t> seconds = day ? ParseTimeOfDay(time) : std::nullopt;
    if (!seconds) return std::nullopt;
    return *day * 86400 + *seconds;
  };
  constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
  SeriesKey value_key, temperature_key{0, true, std::string(kTemperatureUnit)};
  for (std::int64_t row = first_row; row < rows; ++row) {
    table.RowTextViewsAt(row, positions, views);
    // Notebook rows carry the moment the meter measured them; the computer's
    // clock only says when they were downloaded.
    // Read before the views of another call can take the place of these.
    const auto n = static_cast<std::int32_t>(integer(text(kN)));
    const auto chan = static_cast<int>(integer(text(kChan)));
    const std::string_view value = text(kValue), unit = text(kUnit), t = text(kT);
    std::optional<TrendTime> at = moment(text(kDevDate), text(kDevTime));
    if (!at && clock_positions.size() == 2) {
      table.RowTextViewsAt(row, clock_positions, clock_views);
      at = moment(clock_views[0], clock_views[1]);
    }
    if (!at) continue;
    TrendPoint point{*at, ParseValueText(value).value_or(kGap), row, n, ValueDigitsOf(value)};
    value_key.chan = chan;
    if (value_key.unit != unit) value_key.unit.assign(unit);
    take(value_key, point);
    if (!t.empty()) {
      point.value = ParseTemperatureText(t).value_or(kGap);
      point.digits = ValueDigitsOf(t);
      temperature_key.chan = chan;
      take(temperature_key, point);
    }
  }
  return rows;
}

void TrendData::ReadRows(const MeasurementTable& table, std::int64_t first_row) {
  for (TrendSeries& series : series_) series.unchanged = series.points.size();
  std::vector<bool> unsorted(series_.size());
  const std::int64_t rows = table.LiveCount();
  // The series of the last value and of the last temperature: rows of one
  // series mostly come in runs.
  std::array<std::size_t, 2> last = {SIZE_MAX, SIZE_MAX};
  const auto add = [&](const SeriesKey& key, const TrendPoint& point) {
    std::size_t& index = last[key.temperature];
    if (index >= series_.size() || !(series_[index].key == key)) {
      const std::size_t count = series_.size();
      index = SeriesIndex(key);
      if (series_.size() != count) {  // a new series: the indices after it moved
        last = {index, index};
        unsorted.insert(unsorted.begin() + static_cast<std::ptrdiff_t>(index), false);
        // Room for every row still to come, and an eighth more for the rows
        // polled after them: a series grown point by point would copy itself
        // over and over, and a long one copied for one polled row stalls the
        // window. The room left unused is given back below.
        const auto coming = static_cast<std::size_t>(rows - point.row);
        series_[index].points.reserve(coming + coming / 8);
      }
    }
    TrendSeries& series = series_[index];
    if (!std::isnan(point.value)) {
      series.digits.decimals = std::max(series.digits.decimals, point.digits.decimals);
      series.digits.exponent = series.digits.exponent || point.digits.exponent;
    }
    std::vector<TrendPoint>& points = series.points;
    if (!points.empty() && point.time < points.back().time) unsorted[index] = true;
    points.push_back(point);
  };
  rows_read_ = ReadTrendPoints(table, first_row, add);
  const auto by_time = [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; };
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (!unsorted[i]) continue;
    TrendSeries& series = series_[i];
    const auto begin = series.points.begin(), end = series.points.end();
    const auto added = begin + static_cast<std::ptrdiff_t>(series.unchanged);
    // The new points in order among themselves, then merged into those read
    // before: only the points later than the earliest new one move (a notebook
    // row costs the points after its time, not a sort of the whole series).
    std::stable_sort(added, end, by_time);
    const auto kept = std::upper_bound(begin, added, *added, by_time);
    std::inplace_merge(kept, added, end, by_time);
    series.unchanged = static_cast<std::size_t>(kept - begin);
    series.in_row_order = false;
  }
  for (TrendSeries& series : series_) {
    if (series.points.capacity() > 2 * series.points.size()) series.points.shrink_to_fit();
  }
}

}  // namespace ionlog
