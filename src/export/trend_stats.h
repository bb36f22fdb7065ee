// Range statistics of a series: count, extremes, mean, sample standard
// deviation, least-squares drift per minute and the time span; and the
// TAB-separated text that the CLI prints and the plot window copies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/trend_series.h"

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

// Per series, in their order, the statistics of the points that `take`
// accepts; a series none of whose points (gaps included) is taken is left out.
std::vector<SeriesStats> StatsOfPoints(const std::vector<TrendSeries>& series,
                                       const std::function<bool(const TrendPoint&)>& take);

// A title line, then per series: channel, unit, n, min, max, mean, sd,
// slope_per_min, first, last, TAB-separated, each line ending in "\n"; numbers
// with "." in "%.10g", times as "YYYY-MM-DD hh:mm:ss", fields after n empty
// when n is 0.
std::string StatsText(const std::vector<SeriesStats>& stats);

}  // namespace ionlog
