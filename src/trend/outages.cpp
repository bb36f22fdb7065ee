// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/outages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ionlog {
namespace {

constexpr double kRhythms = 3;  // a gap longer than this many usual gaps is an outage

}  // namespace

double GapLimit(std::span<const TrendPoint> points) {
  std::vector<TrendTime> gaps;
  gaps.reserve(points.size());
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].time > points[i - 1].time) gaps.push_back(points[i].time - points[i - 1].time);
  }
  if (gaps.size() < 2) return 0;
  const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
  std::nth_element(gaps.begin(), middle, gaps.end());
  return kRhythms * static_cast<double>(*middle);
}

void OutageFinder::Update(std::span<const TrendPoint> points, std::size_t unchanged) {
  // The rhythm is measured anew when points moved or the series grew by a
  // tenth, so that a series that grows a row at a time costs O(1) a row.
  if (unchanged < size_ || points.size() > measured_ + measured_ / 10 || measured_ < 16) {
    limit_ = GapLimit(points);
    measured_ = points.size();
    outages_.clear();
    Scan(points, 1);
  } else {
    // New points only; the outages before them stay as they were.
    Scan(points, std::max<std::size_t>(size_, 1));
  }
  size_ = points.size();
}

void OutageFinder::Scan(std::span<const TrendPoint> points, std::size_t from) {
  if (limit_ <= 0) return;
  for (std::size_t i = from; i < points.size(); ++i) {
    const TrendTime before = points[i - 1].time;
    if (static_cast<double>(points[i].time - before) > limit_) {
      outages_.push_back({before, points[i].time});
    }
  }
}

std::string FormatDuration(TrendTime seconds) {
  const TrendTime hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
  if (hours > 0) {
    return std::to_string(hours) + " ч" + (minutes > 0 ? " " + std::to_string(minutes) + " мин" : "");
  }
  if (minutes > 0) {
    return std::to_string(minutes) + " мин" + (rest > 0 ? " " + std::to_string(rest) + " с" : "");
  }
  return std::to_string(rest) + " с";
}

void BreakAtOutages(std::vector<PlotPoint>& drawn, std::span<const Outage> outages) {
  if (outages.empty() || drawn.size() < 2) return;
  std::vector<PlotPoint> broken;
  broken.reserve(drawn.size() + outages.size());
  auto outage = outages.begin();
  broken.push_back(drawn.front());
  for (std::size_t i = 1; i < drawn.size(); ++i) {
    const double before = drawn[i - 1].time;
    const double after = drawn[i].time;
    while (outage != outages.end() && static_cast<double>(outage->from) < before) ++outage;
    const bool between = outage != outages.end() && static_cast<double>(outage->to) <= after;
    if (between && !std::isnan(drawn[i - 1].value) && !std::isnan(drawn[i].value)) {
      broken.push_back({(before + after) / 2, std::numeric_limits<double>::quiet_NaN()});
    }
    broken.push_back(drawn[i]);
  }
  drawn = std::move(broken);
}

}  // namespace ionlog
