// SPDX-License-Identifier: GPL-3.0-or-later
// What a plot draws of a long series: per pixel column only the lowest and the
// highest value, so drawing costs the window's width, not the row count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "trend/series.h"

namespace ionlog {

struct PlotPoint {
  double time = 0;   // TrendTime
  double value = 0;  // NaN breaks the line
};

// The lowest value, the highest value and the first gap of every aligned block
// of 16, 32, 64, ... points of a series, so that those of any run of points are
// found in a few blocks (twice the number of levels at most) and at most 15
// points at either end, instead of point by point. Made once for a series and
// brought up to it as points are added.
class ExtremesPyramid {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // The lowest value, the highest value and the first gap of a run of points,
  // as positions in the series (the earliest of equal values); kNone when the
  // run has none.
  struct Extremes {
    double low = 0, high = 0;  // the values at min and max (kept here: no look-up in the series)
    std::uint32_t min = kNone, max = kNone, gap = kNone;
  };

  // Brings the pyramid up to `points`, of which the first `unchanged` are those
  // it was last brought up to (the rest are new or have moved).
  void Update(std::span<const TrendPoint> points, std::size_t unchanged);
  // Those of points[begin, end), `points` being what it was brought up to.
  Extremes Of(std::span<const TrendPoint> points, std::size_t begin, std::size_t end) const;

 private:
  static constexpr std::size_t kFirstLevel = 4;  // the smallest blocks: 2^4 points
  std::vector<std::vector<Extremes>> levels_;    // levels_[k]: blocks of 2^(k + kFirstLevel)
};

// The points of a series in time order to draw over the times [from, to] in
// `columns` pixel columns: per column its lowest and its highest value in the
// order they came, a NaN where the column holds a gap, and the nearest point
// outside each end so that the line runs on to the edge. `pyramid` is brought
// up to `points`.
std::vector<PlotPoint> DecimatePerColumn(std::span<const TrendPoint> points,
                                         const ExtremesPyramid& pyramid, double from, double to,
                                         int columns);

}  // namespace ionlog
