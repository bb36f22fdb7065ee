// SPDX-License-Identifier: GPL-3.0-or-later
// A plot's series from the database's buckets: never more than about two
// points a bucket, however many rows the range holds, and a break (a point
// without a value) where the rows pause for longer than three times their
// usual step.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ionlog {

// The buckets a plot's range is cut into.
inline constexpr int kPlotBuckets = 1000;

// The rows of one series that fell into one bucket (times in ms).
struct Bucket {
  double first_t = 0;
  double last_t = 0;
  double min = 0;
  double max = 0;
  std::int64_t count = 0;
};

struct PlotPoint {
  double t = 0;
  std::optional<double> value;  // none: a break in the line
  bool operator==(const PlotPoint&) const = default;
};

// The points of buckets in time order: one for a bucket of one row, else its
// least and greatest values at its first and last times; a break between two
// buckets further apart than three times the median step between buckets.
std::vector<PlotPoint> PlotPoints(const std::vector<Bucket>& buckets);

}  // namespace ionlog
