// What a plot draws of a long series: per pixel column only the lowest and the
// highest value, so drawing costs the window's width, not the row count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "export/trend_series.h"

namespace ionlog {

struct PlotPoint {
  double time = 0;   // TrendTime
  double value = 0;  // NaN breaks the line
};

// The lowest value, the highest value and the first gap of every aligned block
// of 2, 4, 8, ... points of a series, so that those of any run of points are
// found in a few blocks (twice the number of levels at most) instead of point
// by point. Made once for a series and brought up to it as points are added.
class ExtremesPyramid {
 public:
  // Brings the pyramid up to `points`, of which the first `unchanged` are those
  // it was last brought up to (the rest are new or have moved).
  void Update(std::span<const TrendPoint> points, std::size_t unchanged);
  void Clear() { levels_.clear(); }

 private:
  friend class ColumnExtremes;
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Block {  // positions in the series; kNone when the block has none
    std::uint32_t min = kNone, max = kNone, gap = kNone;
  };
  std::vector<std::vector<Block>> levels_;  // levels_[k]: blocks of 2^(k + 1) points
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
