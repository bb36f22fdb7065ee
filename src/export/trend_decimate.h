// What a plot draws of a long series: per pixel column only the lowest and the
// highest value, so drawing costs the window's width, not the row count.
#pragma once

#include <span>
#include <vector>

#include "export/trend_series.h"

namespace ionlog {

struct PlotPoint {
  double time = 0;   // TrendTime
  double value = 0;  // NaN breaks the line
};

// The points of a series in time order to draw over the times [from, to] in
// `columns` pixel columns: per column its lowest and its highest value in the
// order they came, a NaN where the column holds a gap, and the nearest point
// outside each end so that the line runs on to the edge.
std::vector<PlotPoint> DecimatePerColumn(std::span<const TrendPoint> points, double from, double to,
                                         int columns);

}  // namespace ionlog
