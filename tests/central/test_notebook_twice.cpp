// SPDX-License-Identifier: GPL-3.0-or-later
// A notebook downloaded twice into one data file: the central table mirrors
// the file (both copies), marks the copies as one meter record, and the
// README's "last hour" query returns each record once, by the meter's time.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "storage/data_files.h"
#include "support/measurements.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

// The query of README.md that begins with this comment line.
std::string ReadmeQuery(const std::string& first_line) {
  std::ifstream in(std::string(IONLOG_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::size_t begin = readme.find(first_line);
  const std::size_t end = readme.find(';', begin);
  EXPECT_NE(begin, std::string::npos) << first_line;
  return begin == std::string::npos ? "" : readme.substr(begin, end - begin);
}

// The local "dd.mm.yy" and "hh:nn:ss" of now less ago.
std::pair<std::string, std::string> LocalTexts(std::chrono::minutes ago) {
  const std::time_t when = std::time(nullptr) - ago.count() * 60;
  std::tm local{};
  localtime_r(&when, &local);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%d.%m.%y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return {date, time};
}

TEST_F(CentralTest, ANotebookDownloadedTwiceIsOneRecordPerMeterRecord) {
  auto gatherer = StartGatherer();
  StartPublisher();
  const auto [today, now] = LocalTexts(std::chrono::minutes(0));
  MeasurementRecord polled = SampleMeasurement(1);
  polled.date = polled.dev_date = today;
  polled.time = polled.dev_time = now;
  AppendMeasurement(table_, polled);
  // The meter's notebook: two records of the last hour, one of three hours ago;
  // downloaded now, twice.
  for (int download = 0; download < 2; ++download) {
    int block = 0;
    for (const int ago : {180, 20, 10}) {
      MeasurementRecord record = SampleMeasurement(100 + ago);
      std::tie(record.dev_date, record.dev_time) = LocalTexts(std::chrono::minutes(ago));
      std::tie(record.date, record.time) = std::pair(today, now);
      record.note = "Блокнот " + std::to_string(++block);
      AppendMeasurement(table_, record);
    }
  }
  ASSERT_TRUE(TableMatchesFile()) << GatherLog() << PublishLog();

  // Both downloads are in the table, each copy keyed as its meter record.
  EXPECT_EQ(db_.Query("SELECT count(*), count(DISTINCT notebook_key), count(notebook_key) "
                      "FROM measurements"),
            (Rows{{"7", "3", "6"}}));
  EXPECT_EQ(db_.Query("SELECT a.record, b.record FROM measurements a JOIN measurements b "
                      "USING (notebook_key) WHERE a.record < b.record ORDER BY a.record"),
            (Rows{{"2", "5"}, {"3", "6"}, {"4", "7"}}));

  // The last hour: the polled row and the two recent notebook records, once each.
  Rows shown;
  for (const auto& row : db_.Query(ReadmeQuery("-- the last hour of every bench"))) {
    shown.push_back({row.at(8), row.at(5)});  // note, value
  }
  EXPECT_EQ(shown, (Rows{{"Блокнот 2", "120.25"}, {"Блокнот 3", "110.25"}, {"", "1.25"}}));
}

}  // namespace
}  // namespace ionlog::test
