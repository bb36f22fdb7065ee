// SPDX-License-Identifier: GPL-3.0-or-later
// Range statistics of a series: count, extremes, mean, sample standard
// deviation, least-squares drift per minute and the time span; and the
// TAB-separated text that the CLI prints and the plot window copies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "trend/series.h"

namespace ionlog {

struct SeriesStats {
  SeriesKey key;
  std::int64_t n = 0;  // values that are numbers; the rest are 0 while n is 0
  double min = 0;
  double max = 0;
  double mean = 0;
  double sd = 0;             // sample standard deviation; 0 for one value
  double slope_per_min = 0;  // 0 when every value has the same time
  TrendTime first = 0;
  TrendTime last = 0;
};

// Collects values one at a time in any order (co-moments updated in place, so
// a million values lose no precision to large sums).
class StatsAccumulator {
 public:
  explicit StatsAccumulator(SeriesKey key = {});
  void Add(TrendTime time, double value);  // a NaN value (gap) is ignored
  SeriesStats Result() const;

 private:
  SeriesStats stats_;
  TrendTime origin_ = 0;  // time of the first value: minutes are counted from it
  double mean_minutes_ = 0;
  double m2_value_ = 0;    // sum of squared deviations of the values
  double m2_minutes_ = 0;  // of the times
  double co_moment_ = 0;   // of times and values together
};

// The statistics per series of points handed in one at a time, in any order.
class StatsBySeries {
 public:
  void Add(const SeriesKey& key, const TrendPoint& point);
  // Ordered by channel, then unit; only the series that points (gaps
  // included) were added to.
  std::vector<SeriesStats> Result() const;

 private:
  std::map<SeriesKey, StatsAccumulator> series_;
  // The series of the last value and of the last temperature added: points of
  // one series mostly come in runs.
  std::array<StatsAccumulator*, 2> last_ = {nullptr, nullptr};
  std::array<SeriesKey, 2> last_key_;
};

// A title line, then per series: channel, unit, n, min, max, mean, sd,
// slope_per_min, first, last, TAB-separated, each line ending in "\n"; numbers
// with "." in "%.10g", times as "YYYY-MM-DD hh:mm:ss", fields after n empty
// when n is 0.
std::string StatsText(const std::vector<SeriesStats>& stats);

}  // namespace ionlog
