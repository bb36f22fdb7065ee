// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ionlog {
namespace {

// "%.10g" with "." whatever the C library's locale says.
std::string Number(double value) {
  // At most 17 characters come out, as in -1.234567891e-308, so the buffer cannot cut a number
  // short.
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value + 0.0);  // no "-0"
  std::string result = text;
  std::replace(result.begin(), result.end(), ',', '.');
  return result;
}

}  // namespace

StatsAccumulator::StatsAccumulator(SeriesKey key) { stats_.key = std::move(key); }

void StatsAccumulator::Add(TrendTime time, double value) {
  if (std::isnan(value)) return;
  SeriesStats& s = stats_;
  if (s.n == 0) {
    origin_ = time;
    s.min = s.max = value;
    s.first = s.last = time;
  }
  ++s.n;
  s.min = std::min(s.min, value);
  s.max = std::max(s.max, value);
  s.first = std::min(s.first, time);
  s.last = std::max(s.last, time);
  const double minutes = static_cast<double>(time - origin_) / 60.0;
  const double n = static_cast<double>(s.n);
  // Both deviations are taken before the means move; the sums below multiply them by deviations
  // from the updated means, so the order of these lines matters. With 2 at 0 s and 4 at 60 s, the
  // second call gives mean 3, m2_value_ 2 * 1 = 2, m2_minutes_ 1 * 0.5 = 0.5 and co_moment_ 1 * 1
  // = 1: sd 1.414, slope 2 per minute.
  const double d_value = value - s.mean;
  const double d_minutes = minutes - mean_minutes_;
  s.mean += d_value / n;
  mean_minutes_ += d_minutes / n;
  m2_value_ += d_value * (value - s.mean);
  m2_minutes_ += d_minutes * (minutes - mean_minutes_);
  co_moment_ += d_minutes * (value - s.mean);
}

SeriesStats StatsAccumulator::Result() const {
  SeriesStats result = stats_;
  if (result.n > 1)
    result.sd = std::sqrt(std::max(0.0, m2_value_) / static_cast<double>(result.n - 1));
  if (m2_minutes_ > 0) result.slope_per_min = co_moment_ / m2_minutes_;
  return result;
}

void StatsBySeries::Add(const SeriesKey& key, const TrendPoint& point) {
  // Slot 0 is for values and slot 1 for temperatures, so rows that alternate between the two still
  // skip the map lookup. The null test is needed because an unused last_key_ equals a default
  // SeriesKey. Map nodes stay put on insertion, so the pointers remain valid.
  StatsAccumulator*& last = last_[key.temperature];
  if (last == nullptr || !(last_key_[key.temperature] == key)) {
    last = &series_.try_emplace(key, key).first->second;
    last_key_[key.temperature] = key;
  }
  last->Add(point.time, point.value);
}

std::vector<SeriesStats> StatsBySeries::Result() const {
  std::vector<SeriesStats> stats;
  for (const auto& [key, accumulator] : series_) stats.push_back(accumulator.Result());
  return stats;
}

std::string StatsText(const std::vector<SeriesStats>& stats) {
  std::string text = "channel\tunit\tn\tmin\tmax\tmean\tsd\tslope_per_min\tfirst\tlast\n";
  for (const SeriesStats& s : stats) {
    text += std::to_string(s.key.chan) + '\t' + s.key.unit + '\t' + std::to_string(s.n);
    if (s.n > 0) {
      for (double value : {s.min, s.max, s.mean, s.sd, s.slope_per_min})
        text += '\t' + Number(value);
      text += '\t' + FormatTrendTime(s.first) + '\t' + FormatTrendTime(s.last);
    } else {
      // Seven tabs stand for the seven fields after n, so the line keeps its ten columns.
      text += "\t\t\t\t\t\t\t";
    }
    text += '\n';
  }
  return text;
}

}  // namespace ionlog
