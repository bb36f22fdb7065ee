// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/web_series.h"

#include <algorithm>

namespace ionlog {

std::vector<PlotPoint> PlotPoints(const std::vector<Bucket>& buckets) {
  std::vector<double> steps;
  for (std::size_t i = 1; i < buckets.size(); ++i) {
    steps.push_back(buckets[i].first_t - buckets[i - 1].first_t);
  }
  double median = 0;
  if (!steps.empty()) {
    // Only the middle element is needed, so a full sort is spared; of an even count it is the
    // upper middle one.
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    median = steps[steps.size() / 2];
  }
  std::vector<PlotPoint> points;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const Bucket& bucket = buckets[i];
    // The gap runs from the previous bucket's last row. Single rows at 0, 10, 20 and 100 give a
    // median step of 10; the last gap, 80, exceeds 30, so a break lands at 60.
    if (i > 0 && bucket.first_t - buckets[i - 1].last_t > 3 * median) {
      points.push_back({(bucket.first_t + buckets[i - 1].last_t) / 2, std::nullopt});
    }
    points.push_back({bucket.first_t, bucket.min});
    if (bucket.count > 1) points.push_back({bucket.last_t, bucket.max});
  }
  return points;
}

}  // namespace ionlog
