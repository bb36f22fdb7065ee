// SPDX-License-Identifier: GPL-3.0-or-later
// Where a series has no rows for much longer than its rhythm (the meter
// unplugged, polling paused): the plot breaks its line there instead of
// joining the rows on either side, and marks the outage.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "trend/decimate.h"
#include "trend/series.h"

namespace ionlog {

// A time without rows: from the row before to the row after.
struct Outage {
  TrendTime from = 0;
  TrendTime to = 0;
  bool operator==(const Outage&) const = default;
};

// The longest gap between two neighbouring rows that is still one line: three
// times the median of the series' gaps between rows of different moments (the
// polling interval, as the rows show it, also of a notebook or of an earlier
// run at another interval). 0 when there are fewer than two such gaps: nothing
// to measure a rhythm by.
double GapLimit(std::span<const TrendPoint> points);

// The outages of a series, brought up to it as points are added: the gaps
// between neighbouring points longer than its GapLimit, in time order.
class OutageFinder {
 public:
  // `points` as they are now, of which the first `unchanged` are those it was
  // last brought up to.
  void Update(std::span<const TrendPoint> points, std::size_t unchanged);
  const std::vector<Outage>& Outages() const { return outages_; }

 private:
  void Scan(std::span<const TrendPoint> points, std::size_t from);

  double limit_ = 0;
  std::size_t measured_ = 0;  // the points the limit was measured on
  std::size_t size_ = 0;      // the points it was brought up to
  std::vector<Outage> outages_;
};

// The length of an outage for a reader: "45 с", "1 мин 6 с", "23 мин", "2 ч 5 мин".
std::string FormatDuration(TrendTime seconds);

// Puts a gap (a NaN) between two drawn points with an outage between them.
void BreakAtOutages(std::vector<PlotPoint>& drawn, std::span<const Outage> outages);

}  // namespace ionlog
