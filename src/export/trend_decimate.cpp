/*
 * Thins a time-ordered series to at most three points per pixel column, plus one neighbour beyond
 * each end of the time range. Two binary searches find the range, then a single pass gathers the
 * lowest, highest and first gap of the current column and hands them to Emit when the column
 * number changes. Both steps rely on the points being sorted by time. Columns hold positions in
 * the series rather than values, which lets Emit restore the original order.
 */
#include "export/trend_decimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace ionlog {
namespace {

// The lowest, the highest and a gap of one column, by position in the series.
struct Column {
  std::int64_t index = -1;  // the column's number; -1 before the first point
  std::size_t min = 0, max = 0, gap = 0;
  bool has_value = false;
  bool has_gap = false;
};

void Emit(const Column& column, std::span<const TrendPoint> points, std::vector<PlotPoint>& out) {
  std::array<std::size_t, 3> at{};
  std::size_t count = 0;
  if (column.has_value) {
    at[count++] = column.min;
    // Equal positions mean that one point is both lowest and highest, and it is drawn once.
    if (column.max != column.min) at[count++] = column.max;
  }
  if (column.has_gap) at[count++] = column.gap;
  // Sorting positions restores time order: a lowest at 7, a highest at 4 and a gap at 5 come out
  // as 4, 5, 7.
  std::sort(at.begin(), at.begin() + count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back({static_cast<double>(points[at[i]].time), points[at[i]].value});
  }
}

}  // namespace

std::vector<PlotPoint> DecimatePerColumn(std::span<const TrendPoint> points, double from, double to,
                                         int columns) {
  std::vector<PlotPoint> out;
  // Written as a negated comparison so that a NaN limit is turned away too.
  if (points.empty() || columns < 1 || !(to >= from)) return out;
  const auto by_time = [](const TrendPoint& point, double time) {
    return static_cast<double>(point.time) < time;
  };
  std::size_t begin =
      std::lower_bound(points.begin(), points.end(), from, by_time) - points.begin();
  std::size_t end = std::upper_bound(points.begin(), points.end(), to,
                                     [](double time, const TrendPoint& point) {
                                       return time < static_cast<double>(point.time);
                                     }) -
                    points.begin();
  if (begin > 0) {
    --begin;
    out.push_back({static_cast<double>(points[begin].time), points[begin].value});
    ++begin;
  }
  // When from equals to, a scale of 0 puts all points of the range in column 0 and avoids dividing
  // by zero.
  const double scale = to > from ? columns / (to - from) : 0;
  Column column;
  for (std::size_t i = begin; i < end; ++i) {
    // For the range 0 to 100 in 10 columns, time 25 falls in column 2. Time 100 would give 10, one
    // past the last, and is held at 9.
    const auto index = std::min<std::int64_t>(
        columns - 1,
        static_cast<std::int64_t>((static_cast<double>(points[i].time) - from) * scale));
    // The first point always differs from the starting index of -1; the Emit it causes adds
    // nothing, as that column has neither value nor gap.
    if (index != column.index) {
      Emit(column, points, out);
      column = Column{index};
    }
    const double value = points[i].value;
    // NaN is sorted out first because comparisons with it are false: as the lowest or highest it
    // would never be replaced.
    if (std::isnan(value)) {
      if (!column.has_gap) column.gap = i;
      column.has_gap = true;
    } else if (!column.has_value) {
      column.min = column.max = i;
      column.has_value = true;
    } else {
      // Strict comparisons keep the earliest of equal values.
      if (value < points[column.min].value) column.min = i;
      if (value > points[column.max].value) column.max = i;
    }
  }
  // No later point follows to push out the last column, so it is emitted here, before the
  // neighbour beyond to.
  Emit(column, points, out);
  if (end < points.size())
    out.push_back({static_cast<double>(points[end].time), points[end].value});
  return out;
}

}  // namespace ionlog
