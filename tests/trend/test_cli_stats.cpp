// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli stats from outside: the statistics text for all live rows and for
// a range of N, a data file held by a running writer, and the exit statuses.
#include <gtest/gtest.h>

#include <string>

#include "support/cli_on_data_file.h"
#include "support/export_fixtures.h"

namespace ionlog {
namespace {

using test::ShellQuote;
using test::TimedMeasurement;

const std::string kTitle = "channel\tunit\tn\tmin\tmax\tmean\tsd\tslope_per_min\tfirst\tlast\n";

using CliStats = test::CliOnDataFile;

TEST_F(CliStats, AllLiveRowsAndARangeOfN) {
  // N 1 to 6; N 4 is deleted, N 3 has no number.
  test::MakeDataFile(table_, host_, data_,
                     {TimedMeasurement(2, "pX", "3,50 ", "12:00:00", ""),
                      TimedMeasurement(2, "pX", "4,50 ", "12:02:00", ""),
                      TimedMeasurement(1, "мВ", "  -- ", "12:03:00", ""),
                      TimedMeasurement(2, "pX", "9,99 ", "12:03:00", ""),
                      TimedMeasurement(2, "pX", "5,50 ", "12:04:00", ""),
                      TimedMeasurement(1, "мВ", "1.23E+002", "23:59:59", "")});
  table_.MoveToRow(3);
  table_.Delete();
  const std::string before = test::ReadBytes(data_);

  struct Case {
    std::string args;
    std::string lines;
  };
  const Case cases[] = {
      {"",
       "1\tмВ\t1\t123\t123\t123\t0\t0\t2024-12-14 23:59:59\t2024-12-14 23:59:59\n"
       "2\tpX\t3\t3.5\t5.5\t4.5\t1\t0.5\t2024-12-14 12:00:00\t2024-12-14 12:04:00\n"},
      {"--rows 2-5",
       "1\tмВ\t0\t\t\t\t\t\t\t\n"
       "2\tpX\t2\t4.5\t5.5\t5\t0.7071067812\t0.5\t2024-12-14 12:02:00\t"
       "2024-12-14 12:04:00\n"},
      {"--rows 1-1", "2\tpX\t1\t3.5\t3.5\t3.5\t0\t0\t2024-12-14 12:00:00\t2024-12-14 12:00:00\n"},
      {"--rows 7-9", ""},
  };
  // The table stays open for writing here: stats reads beside a running writer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    ASSERT_EQ(Cli("stats " + ShellQuote(data_) + " " + c.args, &output), 0) << output;
    EXPECT_EQ(output, kTitle + c.lines);
  }
  EXPECT_EQ(test::ReadBytes(data_), before);
}

TEST_F(CliStats, ExitStatuses) {
  test::MakeDataFile(table_, host_, data_, {});
  struct Case {
    std::string args;
    int status;
    std::string says;  // part of what it prints
  };
  const Case cases[] = {
      {ShellQuote(data_), 0, kTitle},
      {"--help", 0, "usage: ionlog-cli stats FILE.dbf [--rows A-B]"},
      {ShellQuote(dir_.File("none.dbf")), 1, "none.dbf"},
      {"", 2, "expected one FILE.dbf"},
      {ShellQuote(data_) + " --rows 5-3", 2, "--rows takes A-B"},
      {ShellQuote(data_) + " --rows 5", 2, "--rows takes A-B"},
      {ShellQuote(data_) + " --rows", 2, "--rows needs a value"},
      {ShellQuote(data_) + " --cols 1-2", 2, "unknown option --cols"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    EXPECT_EQ(Cli("stats " + c.args, &output), c.status) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace ionlog
