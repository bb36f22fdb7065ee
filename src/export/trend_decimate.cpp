#include "export/trend_decimate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace ionlog {

// The lowest, the highest and the first gap of a run of points, by position in
// the series; a lower value replaces the lowest only when strictly lower (and
// so for the highest), so ties keep the earliest point.
class ColumnExtremes {
 public:
  explicit ColumnExtremes(std::span<const TrendPoint> points) : points_(points) {}

  // Points [begin, end), taken in order as blocks of the pyramid where they fit.
  void Take(const ExtremesPyramid& pyramid, std::size_t begin, std::size_t end) {
    const auto levels = pyramid.levels_.size();
    while (begin < end) {
      // The largest block that starts at begin and ends by end.
      const std::size_t level = std::min<std::size_t>(
          {static_cast<std::size_t>(std::countr_zero(begin)),
           static_cast<std::size_t>(std::bit_width(end - begin)) - 1, levels});
      if (level == 0) {
        const bool gap = std::isnan(points_[begin].value);
        TakeBlock({gap ? kNone : Position(begin), gap ? kNone : Position(begin),
                   gap ? Position(begin) : kNone});
        ++begin;
      } else {
        TakeBlock(pyramid.levels_[level - 1][begin >> level]);
        begin += std::size_t{1} << level;
      }
    }
  }

  ExtremesPyramid::Block Result() const { return block_; }

  // The points in their order in the series, each once.
  void Emit(std::vector<PlotPoint>& out) const {
    std::array<std::uint32_t, 3> at = {block_.min, block_.max, block_.gap};
    std::sort(at.begin(), at.end());
    for (std::size_t i = 0; i < at.size(); ++i) {
      if (at[i] == kNone || (i > 0 && at[i] == at[i - 1])) continue;
      out.push_back({static_cast<double>(points_[at[i]].time), points_[at[i]].value});
    }
  }

 private:
  static constexpr std::uint32_t kNone = ExtremesPyramid::kNone;
  static std::uint32_t Position(std::size_t at) { return static_cast<std::uint32_t>(at); }

  void TakeBlock(const ExtremesPyramid::Block& block) {
    if (block.min != kNone &&
        (block_.min == kNone || points_[block.min].value < points_[block_.min].value)) {
      block_.min = block.min;
    }
    if (block.max != kNone &&
        (block_.max == kNone || points_[block.max].value > points_[block_.max].value)) {
      block_.max = block.max;
    }
    if (block_.gap == kNone) block_.gap = block.gap;
  }

  std::span<const TrendPoint> points_;
  ExtremesPyramid::Block block_;
};

void ExtremesPyramid::Update(std::span<const TrendPoint> points, std::size_t unchanged) {
  for (std::size_t level = 1; (points.size() >> level) > 0; ++level) {
    if (levels_.size() < level) levels_.emplace_back();
    std::vector<Block>& blocks = levels_[level - 1];
    // Blocks wholly within the unchanged points stay; the rest are made anew
    // from the two halves below them.
    blocks.resize(std::min(blocks.size(), unchanged >> level));
    for (std::size_t block = blocks.size(); block < (points.size() >> level); ++block) {
      ColumnExtremes extremes(points);
      const std::size_t begin = block << level;
      if (level == 1) {
        extremes.Take(*this, begin, begin + 1);
        extremes.Take(*this, begin + 1, begin + 2);
      } else {
        extremes.Take(*this, begin, begin + (std::size_t{1} << (level - 1)));
        extremes.Take(*this, begin + (std::size_t{1} << (level - 1)),
                      begin + (std::size_t{2} << (level - 1)));
      }
      blocks.push_back(extremes.Result());
    }
  }
  std::size_t levels = 0;
  while ((points.size() >> (levels + 1)) > 0) ++levels;
  levels_.resize(levels);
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
    ColumnExtremes extremes(points);
    extremes.Take(pyramid, begin, next);
    extremes.Emit(out);
    begin = next;
  }
  if (end < points.size())
    out.push_back({static_cast<double>(points[end].time), points[end].value});
  return out;
}

}  // namespace ionlog
