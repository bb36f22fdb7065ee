// SPDX-License-Identifier: GPL-3.0-or-later
// The trend's series and statistics: value, temperature and time texts as the
// meter decoding writes them, series per channel and unit from a data file,
// and the statistics with their text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "support/export_fixtures.h"
#include "trend/decimate.h"
#include "trend/series.h"
#include "trend/stats.h"

namespace ionlog {
namespace {

using test::TimedMeasurement;

// The count runs from the point or comma to the first character that is not a digit. "1.23E-004"
// therefore has 2 decimals, with the exponent only flagged and its digits left out; "21.00 °C"
// stops at the blank and "1.2.3" at its second point. Text without a separator, "1000 " as well as
// "  -- ", gives 0, so a count of 0 does not tell a whole number from a missing one.
TEST(TrendTexts, DecimalsAreCountedAfterTheSeparatorOfTheMantissa) {
  struct Case {
    std::string text;
    int decimals;
    bool exponent;
  };
  const Case cases[] = {
      {"3.90 ", 2, false},    {"-12,5", 1, false}, {"1000 ", 0, false},    {"1.23E-004", 2, true},
      {"4,560e+02", 3, true}, {"  -- ", 0, false}, {"21.00 °C", 2, false}, {"1.2.3", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    const ValueDigits digits = ValueDigitsOf(c.text);
    EXPECT_EQ(digits.decimals, c.decimals);
    EXPECT_EQ(digits.exponent, c.exponent);
  }
}

// A two-digit year counts from 2000, so "99" becomes 2099, and the leap day is judged by that full
// year: 29.02. exists in 24 but not in 23. Values out of range, empty texts and a date with
// one-digit day and month are refused with an empty optional, not shifted to a neighbouring
// moment.
TEST(TrendTexts, DatesAndTimesAreValidatedLikeTheMetersClock) {
  struct Case {
    std::string date, time;
    std::string expected;  // empty: not a valid moment
  };
  const Case cases[] = {
      {"14.12.24", "12:34:56", "2024-12-14 12:34:56"},
      {"29.02.24", "23:59:59", "2024-02-29 23:59:59"},
      {"01.01.00", "00:00:00", "2000-01-01 00:00:00"},
      {"31.12.99", "12.00.01", "2099-12-31 12:00:01"},  // another time separator
      {"29.02.23", "10:00:00", ""},
      {"31.04.24", "10:00:00", ""},
      {"01.13.24", "10:00:00", ""},
      {"00.01.24", "10:00:00", ""},
      {"01.01.24", "24:00:00", ""},
      {"01.01.24", "10:60:00", ""},
      {"", "", ""},
      {"1.1.24", "10:00:00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " " + c.time);
    const std::optional<TrendTime> time = ParseTrendTime(c.date, c.time);
    ASSERT_EQ(time.has_value(), !c.expected.empty());
    if (time) {
      EXPECT_EQ(FormatTrendTime(*time), c.expected);
    }
  }
  // Times are whole seconds, so they can be subtracted. From 23:59:00 on 28 February 2024 it is 60
  // seconds to midnight, and the leap day adds 86400 before 1 March begins; a calendar without
  // that day would give 60.
  EXPECT_EQ(*ParseTrendTime("01.03.24", "00:00:00") - *ParseTrendTime("28.02.24", "23:59:00"),
            86400 + 60);
}

class TrendTable : public ::testing::Test {
 protected:
  // Leaves table_ open on the new file, so a test can move the cursor, delete or append right
  // away.
  void Make(const std::vector<MeasurementRecord>& records) {
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
  }
  // Joins channel and unit into one text per series, in the order in which the data holds them, so
  // that one comparison checks both which series exist and how they are sorted.
  static std::vector<std::string> Keys(const TrendData& data) {
    std::vector<std::string> keys;
    for (const TrendSeries& s : data.Series())
      keys.push_back(std::to_string(s.key.chan) + " " + s.key.unit);
    return keys;
  }

  // The table comes last of the three members and is thus destroyed first, while the host it was
  // given and the folder with its file still exist.
  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
};

// Eight records go in and the fifth is deleted, so later rows move up by one: bad_clock becomes
// row 4, notebook row 5 and no_clock row 6. The record numbers do not move, which is why the
// checks below expect row 5 together with number 7 for the notebook record.
TEST_F(TrendTable, SeriesPerChannelAndUnitWithGapsAndWithoutDeletedRows) {
  MeasurementRecord notebook = TimedMeasurement(1, "pX", "3.40 ", "15:00:00");
  notebook.dev_time = "10:00:00";  // measured in the morning, downloaded later
  notebook.note = "Блокнот 1";
  MeasurementRecord bad_clock = TimedMeasurement(1, "pX", "3.60 ", "12:00:30");
  bad_clock.dev_date = "31.04.24";
  bad_clock.dev_time = "09:00:00";
  // With both dates and both times blank there is no moment to place the value at. The row counts
  // as read but adds a point neither to the pX series nor to the temperature.
  MeasurementRecord no_clock = TimedMeasurement(1, "pX", "3.70 ", "");
  no_clock.dev_date = no_clock.dev_time = no_clock.date = "";
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00"),
        TimedMeasurement(2, "pX", "3.10 ", "12:00:00", ""),
        TimedMeasurement(1, "мВ", "-12.5 ", "12:00:10", " "),
        TimedMeasurement(1, "pX", "  -- ", "12:00:20"),
        TimedMeasurement(1, "pX", "9.99 ", "12:00:25"), bad_clock, notebook, no_clock});
  table_.MoveToRow(4);  // the 9.99 row
  table_.Delete();

  TrendData data;
  data.ReadRows(table_);
  // Channels come in rising order, and a channel's temperature series stands after its measured
  // units. Channel 2 has no temperature series at all, because its only row has a blank T.
  ASSERT_EQ(Keys(data), (std::vector<std::string>{"1 pX", "1 мВ", "1 T °C", "2 pX"}));
  // Eight records less the deleted one. The row without a clock is included, since this count is
  // where the next incremental read starts, not the number of points.
  EXPECT_EQ(data.RowsRead(), 7);

  // Channel 1, pX: in time order, the notebook row at the meter's time, the
  // row with an impossible meter date at the computer's, the gap kept.
  const std::vector<TrendPoint>& px = data.Series()[0].points;
  ASSERT_EQ(px.size(), 4u);
  const std::vector<std::string> times = {"2024-12-14 10:00:00", "2024-12-14 12:00:00",
                                          "2024-12-14 12:00:20", "2024-12-14 12:00:30"};
  const std::vector<double> values = {3.4, 3.5, NAN, 3.6};
  // Each point carries its row in the table, from 0 and without the deleted record, and the
  // record's own number. The two drift apart after a deletion, so one cannot be worked out from
  // the other.
  const std::vector<std::int64_t> rows = {5, 0, 3, 4}, numbers = {7, 1, 4, 6};
  for (std::size_t i = 0; i < px.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FormatTrendTime(px[i].time), times[i]);
    // NaN compares unequal even to itself, so a gap needs its own check.
    if (std::isnan(values[i])) {
      EXPECT_TRUE(std::isnan(px[i].value));
    } else {
      EXPECT_DOUBLE_EQ(px[i].value, values[i]);
    }
    EXPECT_EQ(px[i].row, rows[i]);
    EXPECT_EQ(px[i].n, numbers[i]);
  }
  // The temperature of channel 1 comes from every channel-1 row with a T; the
  // out-of-range " " reads back blank, like the T of channel 2's row.
  const std::vector<TrendPoint>& t1 = data.Series()[2].points;
  EXPECT_TRUE(data.Series()[2].key.temperature);
  ASSERT_EQ(t1.size(), 4u);
  EXPECT_DOUBLE_EQ(t1[1].value, 21.5);
  EXPECT_EQ(t1[1].row, 0);
  EXPECT_EQ(t1[2].row, 3);
  EXPECT_DOUBLE_EQ(data.Series()[1].points.at(0).value, -12.5);
  EXPECT_EQ(data.Series()[3].points.size(), 1u);
}

// The third row steps back a day and the fourth returns, so a reader that carried the date over
// from the row before would misplace points. Each row's own date decides, and the points are then
// sorted by the full moment: the third row comes out first.
TEST_F(TrendTable, RowsOverMidnightAndBackToAnEarlierDayKeepTheirDates) {
  const auto at = [](std::string date, std::string time, std::string value) {
    MeasurementRecord record = TimedMeasurement(1, "pX", std::move(value), std::move(time));
    // Both dates are set alike, so a row whose meter time is refused can fall back to the
    // computer's clock and still land on the same day.
    record.dev_date = record.date = std::move(date);
    return record;
  };
  MeasurementRecord bad_time = at("15.12.24", "00:00:05", "3.40 ");
  bad_time.dev_time = "25:00:00";  // the meter's clock is wrong: the computer's holds
  Make({at("14.12.24", "23:59:59", "3.10 "), at("15.12.24", "00:00:01", "3.20 "),
        at("14.12.24", "10:00:00", "3.30 "), bad_time, at("15.12.24", "00:00:09", "3.50 ")});
  TrendData data;
  data.ReadRows(table_);
  const std::vector<TrendPoint>& px = data.Series().at(0).points;
  std::vector<std::string> times;
  for (const TrendPoint& point : px) times.push_back(FormatTrendTime(point.time));
  EXPECT_EQ(times, (std::vector<std::string>{"2024-12-14 10:00:00", "2024-12-14 23:59:59",
                                             "2024-12-15 00:00:01", "2024-12-15 00:00:05",
                                             "2024-12-15 00:00:09"}));
}

// The series are read in steps, and unchanged tells after each step how many leading points stayed
// where they were. Whoever keeps data derived from the points, as the pyramid further down does,
// has to redo only what follows them.
TEST_F(TrendTable, AppendedRowsExtendTheSeriesRead) {
  Make({TimedMeasurement(1, "pX", "3.50 ", "12:00:00")});
  TrendData data;
  data.ReadRows(table_);
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "3.60 ", "12:01:00"));
  AppendMeasurement(table_, TimedMeasurement(3, "pH", "7.00 ", "12:01:00"));
  // The second argument is the first row to read. After one row it is 1, so row 0 is not added a
  // second time.
  data.ReadRows(table_, data.RowsRead());
  ASSERT_EQ(Keys(data), (std::vector<std::string>{"1 pX", "1 T °C", "3 pH", "3 T °C"}));
  ASSERT_EQ(data.Series()[0].points.size(), 2u);
  EXPECT_DOUBLE_EQ(data.Series()[0].points[1].value, 3.6);
  EXPECT_EQ(data.RowsRead(), 3);
  EXPECT_EQ(data.Series()[0].unchanged, 1u);  // the new point came after it
  EXPECT_EQ(data.Series()[2].unchanged, 0u);  // a new series
  EXPECT_TRUE(data.Series()[0].in_row_order);

  // A row measured between the two read before (a notebook row) moves the
  // later one: only the first stays where it was.
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "3.55 ", "12:00:30"));
  data.ReadRows(table_, data.RowsRead());
  const TrendSeries& px = data.Series()[0];
  // The points are now 3.50 at 12:00:00, 3.55 at 12:00:30 and 3.60 at 12:01:00. Row 3 stands
  // before row 1, so the series is no longer in row order.
  ASSERT_EQ(px.points.size(), 3u);
  EXPECT_EQ(px.unchanged, 1u);
  EXPECT_DOUBLE_EQ(px.points[1].value, 3.55);
  EXPECT_EQ(px.points[1].row, 3);
  EXPECT_FALSE(px.in_row_order);
  EXPECT_EQ(data.Series()[2].unchanged, 1u);  // 3 pH got nothing new

  // Two more, newest first, both before everything: all points move.
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "3.20 ", "11:00:00"));
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "3.10 ", "10:00:00"));
  data.ReadRows(table_, data.RowsRead());
  ASSERT_EQ(Keys(data), (std::vector<std::string>{"1 pX", "1 T °C", "3 pH", "3 T °C"}));
  EXPECT_EQ(data.Series()[0].unchanged, 0u);
  std::vector<std::int64_t> rows;
  for (const TrendPoint& point : data.Series()[0].points) rows.push_back(point.row);
  // The moments of these rows are 10:00:00, 11:00:00, 12:00:00, 12:00:30 and 12:01:00. Rows 4 and
  // 5 came in one read with the newer first, so the new points also have to be sorted among
  // themselves.
  EXPECT_EQ(rows, (std::vector<std::int64_t>{5, 4, 0, 3, 1}));
}

// The deviation is that of a sample, divided by n - 1: for 1 and 3 the squares add up to 2, over
// 1, which gives the root of 2. The slope is the change per minute, while times are in seconds.
// First and last are the earliest and latest moments, not the first and last values added.
TEST(TrendStats, CountsExtremesMeanDeviationAndDrift) {
  const TrendTime noon = *ParseTrendTime("14.12.24", "12:00:00");
  const TrendTime before_midnight = *ParseTrendTime("14.12.24", "23:59:30");
  struct Case {
    std::string name;
    std::vector<std::pair<TrendTime, double>> values;
    std::int64_t n;
    double min, max, mean, sd, slope;
    std::string first, last;
  };
  // Cases without enough data give 0 instead of a division by zero: one value has no deviation,
  // and values at a single moment have no slope. In the rising case the mean is 1.75 and the
  // squares sum to 1.25, over 3 is 5/12. With gaps only, the times stay 0, which prints as the
  // start of 2000.
  const std::vector<Case> cases = {
      {"one value",
       {{noon, 3.5}},
       1,
       3.5,
       3.5,
       3.5,
       0,
       0,
       "2024-12-14 12:00:00",
       "2024-12-14 12:00:00"},
      {"constant values",
       {{noon, 2.25}, {noon + 60, 2.25}, {noon + 600, 2.25}},
       3,
       2.25,
       2.25,
       2.25,
       0,
       0,
       "2024-12-14 12:00:00",
       "2024-12-14 12:10:00"},
      {"one moment",
       {{noon, 1}, {noon, 3}},
       2,
       1,
       3,
       2,
       std::sqrt(2.0),
       0,
       "2024-12-14 12:00:00",
       "2024-12-14 12:00:00"},
      {"rising 0.5 a minute with gaps, out of order",
       {{noon + 120, 2}, {noon, 1}, {noon + 30, NAN}, {noon + 60, 1.5}, {noon + 180, 2.5}},
       4,
       1,
       2.5,
       1.75,
       std::sqrt(5.0 / 12.0),
       0.5,
       "2024-12-14 12:00:00",
       "2024-12-14 12:03:00"},
      {"across midnight",
       {{before_midnight, 10}, {before_midnight + 60, 8}},
       2,
       8,
       10,
       9,
       std::sqrt(2.0),
       -2,
       "2024-12-14 23:59:30",
       "2024-12-15 00:00:30"},
      {"only gaps", {{noon, NAN}}, 0, 0, 0, 0, 0, 0, "2000-01-01 00:00:00", "2000-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatsAccumulator accumulator;
    for (const auto& [time, value] : c.values) accumulator.Add(time, value);
    const SeriesStats s = accumulator.Result();
    EXPECT_EQ(s.n, c.n);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    // Deviation and slope pass through several rounded steps, so they are compared with a
    // tolerance.
    EXPECT_NEAR(s.sd, c.sd, 1e-12);
    EXPECT_NEAR(s.slope_per_min, c.slope, 1e-12);
    EXPECT_EQ(FormatTrendTime(s.first), c.first);
    EXPECT_EQ(FormatTrendTime(s.last), c.last);
  }
}

// The value has no exact binary form, so adding up 100000 of them, or their squares, would gather
// rounding errors and show a small spread or drift where there is none. The comparisons are exact
// on purpose: a tolerance would hide that.
TEST(TrendStats, ConstantValuesFarFromZeroGiveExactlyZeroDeviationAndSlope) {
  StatsAccumulator accumulator;
  for (int i = 0; i < 100000; ++i) accumulator.Add(i * 3, 1.23e-4);
  const SeriesStats s = accumulator.Result();
  EXPECT_EQ(s.sd, 0.0);
  EXPECT_EQ(s.slope_per_min, 0.0);
  EXPECT_EQ(s.mean, 1.23e-4);
}

TEST(TrendStats, TextHasTheTitleAndOneTabSeparatedLinePerSeries) {
  StatsAccumulator px({1, false, "pX"});
  px.Add(*ParseTrendTime("14.12.24", "12:00:00"), 3.5);
  px.Add(*ParseTrendTime("14.12.24", "12:02:00"), 1.0 / 3.0);
  // Nothing is added to this series. Its line has n as 0 and leaves the seven remaining fields
  // empty, so the zeros in the result are not mistaken for measurements, and the tabs keep the
  // columns aligned.
  const SeriesStats gaps = StatsAccumulator({2, true, std::string(kTemperatureUnit)}).Result();
  EXPECT_EQ(StatsText({px.Result(), gaps}),
            "channel\tunit\tn\tmin\tmax\tmean\tsd\tslope_per_min\tfirst\tlast\n"
            "1\tpX\t2\t0.3333333333\t3.5\t1.916666667\t2.239171474\t-1.583333333\t"
            "2024-12-14 12:00:00\t2024-12-14 12:02:00\n"
            "2\tT °C\t0\t\t\t\t\t\t\t\n");
}

// A point's time is its index times step and its row is the index. The points are therefore sorted
// by time, and tests can work out a column's content from indexes.
std::vector<TrendPoint> Points(const std::vector<double>& values, TrendTime step = 1) {
  std::vector<TrendPoint> points;
  for (std::size_t i = 0; i < values.size(); ++i) {
    points.push_back(
        {static_cast<TrendTime>(i) * step, values[i], static_cast<std::int64_t>(i), 0, {}});
  }
  return points;
}

// The series decimated through a pyramid made for it at once.
std::vector<PlotPoint> Decimate(const std::vector<TrendPoint>& points, double from, double to,
                                int columns) {
  ExtremesPyramid pyramid;
  // With 0 points declared unchanged the pyramid is built for the whole series.
  pyramid.Update(points, 0);
  return DecimatePerColumn(points, pyramid, from, to, columns);
}

TEST(TrendDecimate, EachColumnKeepsItsLowestAndHighestValueInOrder) {
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) values.push_back(std::sin(i * 0.001) + (i % 7) * 0.01);
  values[31234] = 5;   // a spike inside a column
  values[31240] = -5;  // and a dip after it in the same column
  const std::vector<TrendPoint> points = Points(values);
  constexpr int kColumns = 100;  // 1000 points a column
  const std::vector<PlotPoint> drawn = Decimate(points, 0, 100000, kColumns);
  // Without gaps a column gives at most its lowest and its highest point, and no neighbours are
  // added because the view covers the whole series.
  ASSERT_LE(drawn.size(), 2u * kColumns);
  // Strictly rising times also show that no point is drawn twice, as could happen where one point
  // is both lowest and highest.
  for (std::size_t i = 1; i < drawn.size(); ++i) ASSERT_LT(drawn[i - 1].time, drawn[i].time);
  for (int column = 0; column < kColumns; ++column) {
    const auto first = values.begin() + column * 1000, last = first + 1000;
    for (double extreme : {*std::min_element(first, last), *std::max_element(first, last)}) {
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                              [&](const PlotPoint& p) { return p.value == extreme; }))
          << "column " << column << " lost " << extreme;
    }
  }
  // The spike and the dip both fall into column 31, points 31000 to 31999. They must come out in
  // series order, 5 before -5, or the line would run backwards in time.
  const auto spike =
      std::find_if(drawn.begin(), drawn.end(), [](const PlotPoint& p) { return p.value == 5; });
  ASSERT_NE(spike, drawn.end());
  EXPECT_EQ((spike + 1)->value, -5);
}

TEST(TrendDecimate, FewPointsStayGapsStayAndTheLineRunsOnToTheEdges) {
  const std::vector<TrendPoint> points = Points({1, NAN, 3, 4, NAN, NAN, 7}, 10);
  struct Case {
    std::string name;
    double from, to;
    int columns;
    std::vector<std::pair<double, double>> expected;  // time, value (NaN: a gap)
  };
  // With 1000 columns over 60 seconds, points 10 seconds apart fall into different columns and all
  // stay. A single column keeps 1 and 7 and the first of its three gaps. The view from 25 to 35
  // holds only the point at 30, so 20 and 40 are added, although 40 is a gap.
  const std::vector<Case> cases = {
      {"every point its own column",
       0,
       60,
       1000,
       {{0, 1}, {10, NAN}, {20, 3}, {30, 4}, {40, NAN}, {50, NAN}, {60, 7}}},
      {"one column keeps its extremes and a gap", 0, 60, 1, {{0, 1}, {10, NAN}, {60, 7}}},
      {"a view inside the series takes its neighbours", 25, 35, 100, {{20, 3}, {30, 4}, {40, NAN}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlotPoint> drawn = Decimate(points, c.from, c.to, c.columns);
    ASSERT_EQ(drawn.size(), c.expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].time, c.expected[i].first);
      if (std::isnan(c.expected[i].second)) {
        EXPECT_TRUE(std::isnan(drawn[i].value));
      } else {
        EXPECT_EQ(drawn[i].value, c.expected[i].second);
      }
    }
  }
}

// Per column of the view, point by point: its first lowest and first highest
// value and its first gap, in series order; the neighbours outside the view.
std::vector<PlotPoint> DecimateByScan(const std::vector<TrendPoint>& points, double from, double to,
                                      int columns) {
  std::vector<PlotPoint> out;
  // An empty view gets scale 0, which avoids the division and puts points at that one moment into
  // column 0.
  const double scale = to > from ? columns / (to - from) : 0;
  // No real column is -1, so the first point in view closes a column that has nothing in it, which
  // adds nothing to the output.
  std::int64_t column = -1;
  std::vector<std::size_t> taken;  // min, max, gap of the column
  const auto emit = [&] {
    // Sorting the indexes restores series order, whichever of lowest, highest and gap came first.
    // A lone value is both lowest and highest, and is written once.
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    for (std::size_t at : taken) out.push_back({double(points[at].time), points[at].value});
    taken.clear();
  };
  // These indexes mean something only while the matching flag below is set; the flags are cleared
  // for each new column.
  std::size_t min = 0, max = 0, gap = 0;
  bool any_value = false, any_gap = false;
  const auto close = [&] {
    if (any_value) taken.insert(taken.end(), {min, max});
    if (any_gap) taken.push_back(gap);
    emit();
    any_value = any_gap = false;
  };
  bool before = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double time = double(points[i].time);
    if (time < from) {
      before = true;
      continue;
    }
    // The last point left of the view is added just before the first point that is not, so the
    // line enters from the edge.
    if (before) out.push_back({double(points[i - 1].time), points[i - 1].value});
    before = false;
    if (time > to) {
      close();
      out.push_back({time, points[i].value});
      return out;
    }
    // A point exactly at the right edge works out to column number columns, one too many, and is
    // counted into the last column.
    const auto at = std::min<std::int64_t>(columns - 1, std::int64_t((time - from) * scale));
    if (at != column) close();
    column = at;
    const double value = points[i].value;
    if (std::isnan(value)) {
      if (!any_gap) gap = i;
      any_gap = true;
    } else if (!any_value) {
      min = max = i;
      any_value = true;
    } else {
      // Strict comparisons keep the first of equal values. The pyramid must settle ties the same
      // way, or the times would differ in the test below.
      if (value < points[min].value) min = i;
      if (value > points[max].value) max = i;
    }
  }
  close();
  // The whole series lies left of the view: its last point alone is given.
  if (before) out.push_back({double(points.back().time), points.back().value});
  return out;
}

TEST(TrendDecimate, ThePyramidGivesWhatAScanOfEveryPointGives) {
  // 1000 points with repeated values (ties), single gaps and runs of gaps
  // both on and across block boundaries.
  std::vector<double> values;
  // The values are whole numbers from 0 to 96, so 1000 points must repeat many of them.
  for (int i = 0; i < 1000; ++i) values.push_back(double((i * 7919) % 613 % 97));
  for (int at : {0, 5, 63, 64, 127, 999}) values[at] = NAN;
  for (int at = 256; at < 512; ++at) values[at] = NAN;  // a whole block of 256
  for (int at = 700; at < 731; ++at) values[at] = NAN;  // across the 704 and 720 boundaries
  const std::vector<TrendPoint> points = Points(values, 3);
  struct Case {
    std::string name;
    double from, to;
    int columns;
    std::size_t made_for;   // points the pyramid was made for before the rest came
    std::size_t unchanged;  // of those, the points left where they were
  };
  const std::vector<Case> cases = {
      {"columns straddle the blocks' boundaries", 0, 2997, 7, 1000, 1000},
      {"one column takes the whole series", 0, 2997, 1, 1000, 1000},
      {"a view inside the series, odd column widths", 100.5, 2500.25, 37, 1000, 1000},
      {"columns of single points and of gaps only", 2000, 2400, 200, 1000, 1000},
      {"points appended after the pyramid was made", 0, 2997, 13, 333, 333},
      {"points appended one level short of the top", 0, 2997, 5, 511, 511},
      {"points moved after the pyramid was made", 0, 2997, 11, 1000, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtremesPyramid pyramid;
    if (c.unchanged < c.made_for) {
      // Made for other points first, of which only the first ones stay.
      std::vector<TrendPoint> before = points;
      // These values lie between 996 and 1000, far above the real ones. A block the update failed
      // to redo from point 77 on would show up as a wrong highest value.
      for (std::size_t i = c.unchanged; i < before.size(); ++i) before[i].value = 1000 - i % 5;
      pyramid.Update(before, 0);
    } else {
      pyramid.Update(std::span(points).first(c.made_for), 0);
    }
    // The second argument is a promise that this many leading points are the same as at the last
    // update. For 333 the pyramid grows by the other 667 points; for 1000 nothing is new and the
    // result must still hold.
    pyramid.Update(points, c.unchanged);
    const std::vector<PlotPoint> drawn =
        DecimatePerColumn(points, pyramid, c.from, c.to, c.columns);
    const std::vector<PlotPoint> scanned = DecimateByScan(points, c.from, c.to, c.columns);
    ASSERT_EQ(drawn.size(), scanned.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].time, scanned[i].time) << i;
      EXPECT_EQ(std::isnan(drawn[i].value), std::isnan(scanned[i].value)) << i;
      if (!std::isnan(scanned[i].value)) {
        EXPECT_EQ(drawn[i].value, scanned[i].value) << i;
      }
    }
  }
}

}  // namespace
}  // namespace ionlog
