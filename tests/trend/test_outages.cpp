// SPDX-License-Identifier: GPL-3.0-or-later
// Outages of a series: the rhythm of its rows, the gaps much longer than it,
// kept up to date as rows arrive, and the breaks they put in the drawn line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "trend/outages.h"

namespace ionlog {
namespace {

// Points at these times (seconds), values 1, 2, 3, ...
std::vector<TrendPoint> At(const std::vector<TrendTime>& times) {
  std::vector<TrendPoint> points;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // The value and the fourth number count from 1, the third from 0.
    points.push_back({times[i], double(i + 1), std::int64_t(i), std::int32_t(i + 1), {}});
  }
  return points;
}

// Polled rows every `interval` seconds from 0 to `end`, none in the given holes.
std::vector<TrendTime> Polled(TrendTime interval, TrendTime end,
                              std::vector<Outage> holes = {}) {
  std::vector<TrendTime> times;
  for (TrendTime t = 0; t <= end; t += interval) {
    bool in_hole = false;
    // Both bounds are strict, so the rows at a hole's ends stay. The hole {300, 366} at interval 3
    // leaves rows at exactly 300 and 366, and the expected outage has the same ends.
    for (const Outage& hole : holes) in_hole = in_hole || (t > hole.from && t < hole.to);
    if (!in_hole) times.push_back(t);
  }
  return times;
}

// The limit is three times the usual gap, and a gap must exceed it. Steps of 3 s give 9, so the
// gap from 9 to 18 is still a line. In the rows with repeated times the gaps of 0 are left out: 10
// is usual, the limit is 30, and the 70 from 30 to 100 is an outage. A limit of 0 stands for no
// rhythm.
TEST(TrendOutages, GapsLongerThanThreeUsualGapsAreOutages) {
  const struct {
    const char* what;
    std::vector<TrendTime> times;
    double limit;
    std::vector<Outage> outages;
  } cases[] = {
      {"polled every 3 s, unbroken", Polled(3, 300), 9, {}},
      {"a 66 s outage and a 23-minute pause",
       Polled(3, 3000, {{300, 366}, {1200, 2580}}),
       9,
       {{300, 366}, {1200, 2580}}},
      {"just three intervals is still a line", {0, 3, 6, 9, 18, 21, 24}, 9, {}},
      {"rows of one moment do not set the rhythm", {0, 0, 0, 10, 10, 20, 20, 30, 100}, 30,
       {{30, 100}}},
      {"a notebook at an uneven rhythm", {0, 60, 130, 190, 250, 1000, 1060}, 180, {{250, 1000}}},
      {"two rows: no rhythm, no outage", {0, 5000}, 0, {}},
      {"no rows", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TrendPoint> points = At(c.times);
    EXPECT_DOUBLE_EQ(GapLimit(points), c.limit);
    OutageFinder finder;
    finder.Update(points, 0);
    EXPECT_EQ(finder.Outages(), c.outages);
  }
}

TEST(TrendOutages, RowsArrivingOneByOneFindWhatAFreshLookFinds) {
  const std::vector<TrendPoint> all = At(Polled(3, 6000, {{900, 966}, {3000, 4380}}));
  OutageFinder growing;
  for (std::size_t n = 1; n <= all.size(); ++n) {
    // The second argument is the index of the first point that is new or has moved; here just the
    // last point is new.
    growing.Update(std::span(all).first(n), n - 1);
  }
  OutageFinder fresh;
  fresh.Update(all, 0);
  EXPECT_EQ(growing.Outages(), fresh.Outages());
  EXPECT_EQ(fresh.Outages(), (std::vector<Outage>{{900, 966}, {3000, 4380}}));

  // A row that came late with an earlier time moves the points after it.
  std::vector<TrendPoint> moved = all;
  // Rows 0 to 900 take the indices 0 to 300, and the hole drops 903 to 963, so 966 is at 301.
  ASSERT_EQ(moved[301].time, 966);
  moved.insert(moved.begin() + 301, TrendPoint{930, 0, 0, 0, {}});
  // Everything from 301 on has shifted by one, so the finder must look again from there, not only
  // at the end.
  growing.Update(moved, 301);
  // The late row splits the 66 s gap into 30 s and 36 s; both are over the limit of 9, so one
  // outage becomes two.
  EXPECT_EQ(growing.Outages(), (std::vector<Outage>{{900, 930}, {930, 966}, {3000, 4380}}));
}

// Parts that are zero are left out, and seconds are dropped once there are hours: 7505 s is 2 h 5
// min 5 s but reads "2 ч 5 мин".
TEST(TrendOutages, LengthsAreToldInHoursMinutesAndSeconds) {
  const struct {
    TrendTime seconds;
    const char* text;
  } cases[] = {{45, "45 с"},         {60, "1 мин"},      {66, "1 мин 6 с"},
               {1380, "23 мин"},     {3600, "1 ч"},      {7505, "2 ч 5 мин"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

// A break is an added point with a NaN value in the middle of the outage: {30, 100} gives 65 and
// {200, 500} gives 350. An outage with no drawn point after it adds none, and neither does one
// that already has a NaN point inside.
TEST(TrendOutages, TheDrawnLineBreaksOnlyWhereAnOutageLiesBetweenTwoPoints) {
  const double nan = std::nan("");
  const std::vector<Outage> outages = {{30, 100}, {200, 500}};
  const struct {
    const char* what;
    std::vector<PlotPoint> drawn;
    std::vector<PlotPoint> broken;
  } cases[] = {
      {"a break in each outage",
       {{0, 1}, {30, 2}, {100, 3}, {200, 4}, {500, 5}},
       {{0, 1}, {30, 2}, {65, nan}, {100, 3}, {200, 4}, {350, nan}, {500, 5}}},
      {"decimated points on either side of an outage",
       {{0, 1}, {20, 2}, {110, 3}},
       {{0, 1}, {20, 2}, {65, nan}, {110, 3}}},
      {"points inside a run of rows: no break", {{100, 1}, {150, 2}, {200, 3}}, {{100, 1}, {150, 2}, {200, 3}}},
      {"a gap already there is not doubled",
       {{30, 1}, {60, nan}, {100, 2}},
       {{30, 1}, {60, nan}, {100, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlotPoint> drawn = c.drawn;
    BreakAtOutages(drawn, outages);
    // This must stop the test on a mismatch, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(drawn.size(), c.broken.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].time, c.broken[i].time) << i;
      // NaN is not equal even to itself, so being NaN is compared first, and values only where a
      // number is expected.
      EXPECT_EQ(std::isnan(drawn[i].value), std::isnan(c.broken[i].value)) << i;
      if (!std::isnan(c.broken[i].value)) {
        EXPECT_EQ(drawn[i].value, c.broken[i].value) << i;
      }
    }
  }
}

}  // namespace
}  // namespace ionlog
