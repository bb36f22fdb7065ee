// SPDX-License-Identifier: GPL-3.0-or-later
// A plot's points from the database's buckets: two a bucket at most, and a
// break only where the rows pause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "web/web_series.h"

namespace ionlog {
namespace {

using ::testing::ElementsAreArray;

struct SeriesCase {
  const char* name;
  std::vector<Bucket> buckets;
  std::vector<PlotPoint> points;
};

class PlotPointsTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(PlotPointsTest, GivesTheBucketsPointsAndBreaksAtPauses) {
  EXPECT_THAT(PlotPoints(GetParam().buckets), ElementsAreArray(GetParam().points));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotPointsTest,
    ::testing::Values(
        SeriesCase{"Empty", {}, {}},
        SeriesCase{"OneRow", {{5, 5, 7.0, 7.0, 1}}, {{5, 7.0}}},
        // Rows every 10 ms, then a pause of 40 (more than 3 x 10): one break, halfway.
        SeriesCase{"SparseRowsWithAPause",
                   {{0, 0, 1, 1, 1}, {10, 10, 2, 2, 1}, {20, 20, 3, 3, 1}, {60, 60, 4, 4, 1}},
                   {{0, 1.0}, {10, 2.0}, {20, 3.0}, {40, std::nullopt}, {60, 4.0}}},
        // A pause of exactly 3 x the usual step is no break.
        SeriesCase{"PauseOfThreeStepsIsNoBreak",
                   {{0, 0, 1, 1, 1}, {10, 10, 2, 2, 1}, {20, 20, 3, 3, 1}, {50, 50, 4, 4, 1}},
                   {{0, 1.0}, {10, 2.0}, {20, 3.0}, {50, 4.0}}},
        // Dense buckets: least and greatest at the first and last times, no
        // breaks between neighbours however wide the bucket.
        SeriesCase{"DenseBucketsGiveTheirExtremes",
                   {{0, 90, -1, 4, 1000}, {100, 190, 0, 9, 1000}, {200, 290, 2, 3, 1000}},
                   {{0, -1.0}, {90, 4.0}, {100, 0.0}, {190, 9.0}, {200, 2.0}, {290, 3.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotPoints, AMillionRowsStayWithinTwoPointsABucket) {
  std::vector<Bucket> buckets;
  for (int i = 0; i < kPlotBuckets; ++i) {
    buckets.push_back({i * 100.0, i * 100.0 + 99, 0, 1, 1'000'000 / kPlotBuckets});
  }
  const std::vector<PlotPoint> points = PlotPoints(buckets);
  EXPECT_EQ(points.size(), 2u * kPlotBuckets);
  EXPECT_TRUE(std::none_of(points.begin(), points.end(),
                           [](const PlotPoint& point) { return !point.value; }));
}

}  // namespace
}  // namespace ionlog
