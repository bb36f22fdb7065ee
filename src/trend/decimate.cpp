// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/decimate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace ionlog {
namespace {

using Extremes = ExtremesPyramid::Extremes;
constexpr std::uint32_t kNone = ExtremesPyramid::kNone;

Extremes OfPoint(std::span<const TrendPoint> points, std::size_t at) {
  const auto position = static_cast<std::uint32_t>(at);
  const double value = points[at].value;
  if (std::isnan(value)) return {0, 0, kNone, kNone, position};
  return {value, value, position, position, kNone};
}

// Those of a run followed by those of the run after it: a value replaces the
// lowest only when strictly lower (and so for the highest), so ties keep the
// earliest point.
void Combine(Extremes& run, const Extremes& next) {
  if (next.min != kNone && (run.min == kNone || next.low < run.low)) {
    run.min = next.min;
    run.low = next.low;
  }
  if (next.max != kNone && (run.max == kNone || next.high > run.high)) {
    run.max = next.max;
    run.high = next.high;
  }
  if (run.gap == kNone) run.gap = next.gap;
}

// The points in their order in the series, each once.
void Emit(std::span<const TrendPoint> points, const Extremes& extremes,
          std::vector<PlotPoint>& out) {
  std::array<std::uint32_t, 3> at = {extremes.min, extremes.max, extremes.gap};
  std::sort(at.begin(), at.end());
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (at[i] == kNone || (i > 0 && at[i] == at[i - 1])) continue;
    out.push_back({static_cast<double>(points[at[i]].time), points[at[i]].value});
  }
}

}  // namespace

void ExtremesPyramid::Update(std::span<const TrendPoint> points, std::size_t unchanged) {
  std::size_t levels = 0;
  while ((points.size() >> (levels + kFirstLevel)) > 0) ++levels;
  levels_.resize(levels);
  for (std::size_t k = 0; k < levels; ++k) {
    const std::size_t level = k + kFirstLevel;
    std::vector<Extremes>& blocks = levels_[k];
    // Blocks wholly within the unchanged points stay; the rest are made anew,
    // the smallest from their points, the others from the two halves below.
    blocks.resize(std::min(blocks.size(), unchanged >> level));
    blocks.reserve(points.size() >> level);
    for (std::size_t block = blocks.size(); block < (points.size() >> level); ++block) {
      Extremes extremes;
      if (k == 0) {
        for (std::size_t at = block << level; at < (block + 1) << level; ++at) {
          Combine(extremes, OfPoint(points, at));
        }
      } else {
        extremes = levels_[k - 1][2 * block];
        Combine(extremes, levels_[k - 1][2 * block + 1]);
      }
      blocks.push_back(extremes);
    }
  }
}

ExtremesPyramid::Extremes ExtremesPyramid::Of(std::span<const TrendPoint> points, std::size_t begin,
                                              std::size_t end) const {
  const std::size_t top = levels_.size() + kFirstLevel - 1;  // the largest blocks' level
  Extremes extremes;
  while (begin < end) {
    // The largest block that starts at begin and ends by end, else one point.
    const std::size_t level =
        std::min<std::size_t>({static_cast<std::size_t>(std::countr_zero(begin)),
                               static_cast<std::size_t>(std::bit_width(end - begin)) - 1, top});
    if (level < kFirstLevel) {
      Combine(extremes, OfPoint(points, begin));
      ++begin;
    } else {
      Combine(extremes, levels_[level - kFirstLevel][begin >> level]);
      begin += std::size_t{1} << level;
    }
  }
  return extremes;
}

std::vector<PlotPoint> DecimatePerColumn(std::span<const TrendPoint> points,
                                         const ExtremesPyramid& pyramid, double from, double to,
                                         int columns) {
  std::vector<PlotPoint> out;
  if (points.empty() || columns < 1 || !(to >= from)) return out;
  const auto by_time = [](const TrendPoint& point, double time) {
    return static_cast<double>(point.time) < time;
  };
  std::size_t begin =
      std::lower_bound(points.begin(), points.end(), from, by_time) - points.begin();
  const std::size_t end = std::upper_bound(points.begin(), points.end(), to,
                                           [](double time, const TrendPoint& point) {
                                             return time < static_cast<double>(point.time);
                                           }) -
                          points.begin();
  if (begin > 0) {
    out.push_back({static_cast<double>(points[begin - 1].time), points[begin - 1].value});
  }
  const double scale = to > from ? columns / (to - from) : 0;
  const auto column_of = [&](const TrendPoint& point) {
    return std::min<std::int64_t>(
        columns - 1, static_cast<std::int64_t>((static_cast<double>(point.time) - from) * scale));
  };
  // Column by column: the column's points end where the next column's begin.
  while (begin < end) {
    const std::int64_t column = column_of(points[begin]);
    const std::size_t next =
        std::partition_point(points.begin() + static_cast<std::ptrdiff_t>(begin),
                             points.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](const TrendPoint& point) { return column_of(point) == column; }) -
        points.begin();
    Emit(points, pyramid.Of(points, begin, next), out);
    begin = next;
  }
  if (end < points.size())
    out.push_back({static_cast<double>(points[end].time), points[end].value});
  return out;
}

}  // namespace ionlog
