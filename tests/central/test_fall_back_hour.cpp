// SPDX-License-Identifier: GPL-3.0-or-later
// The autumn night whose 02:xx hour comes twice (Berlin, 2026-10-25): each
// row reaches the central table at the instant it was stored, by the journal
// beside the data file when it has the row, else by the order of the rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "storage/data_files.h"
#include "support/measurements.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

class FallBackNight : public CentralTest {
 protected:
  FallBackNight() : old_(std::getenv("TZ") ? std::getenv("TZ") : "") {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  ~FallBackNight() override {
    StopPublisher();  // it reads the zone too
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

  // Stores rows with these local times ("hh:nn:ss" of 25.10.26) on both clocks.
  void StoreAt(const std::vector<std::string>& times) {
    for (const std::string& time : times) {
      MeasurementRecord record = SampleMeasurement(++stored_);
      record.date = record.dev_date = "25.10.26";
      record.time = record.dev_time = time;
      AppendMeasurement(table_, record);
    }
  }

  // The table's times in UTC, in record order.
  Rows GatheredTimes(const std::string& column, std::size_t count) {
    const std::string query = "SELECT to_char(" + column +
                              " AT TIME ZONE 'UTC', 'HH24:MI') FROM measurements ORDER BY record";
    EXPECT_TRUE(TableMatchesFile()) << GatherLog() << PublishLog();
    const Rows rows = db_.Query(query);
    EXPECT_EQ(rows.size(), count);
    return rows;
  }

  std::string old_;
};

TEST_F(FallBackNight, WithoutAJournalTheOrderOfTheRowsPlacesTheRepeatedHour) {
  auto gatherer = StartGatherer();
  StartPublisher();
  // 02:10 and 02:40 before the clocks go back (UTC+2), 02:05 and 02:30 after (UTC+1).
  StoreAt({"01:50:00", "02:10:00", "02:40:00", "02:05:00", "02:30:00", "03:10:00"});
  const Rows expected = {{"23:50"}, {"00:10"}, {"00:40"}, {"01:05"}, {"01:30"}, {"02:10"}};
  EXPECT_EQ(GatheredTimes("pc_time", 6), expected);
  EXPECT_EQ(GatheredTimes("instrument_time", 6), expected);
}

TEST_F(FallBackNight, TheJournalGivesTheInstantEachRowWasStored) {
  // A file begun after the clocks went back: by their order alone its 02:xx
  // rows would be the first of the two hours. The journal says otherwise;
  // its first row in the full form, the others compact (the time of day alone).
  std::ofstream journal(data_ + ".journal", std::ios::binary);
  journal
      << R"({"seq":1,"utc":"2026-10-25T01:20:00.100Z","local":"2026-10-25T02:20:00.100+01:00","event":"row","record":1,"n":1,"sha256":"00","prev":"00"})"
      << "\n"
      << R"({"s":2,"t":"2026-10-25T01:50:00.900Z","z":"+01:00","row":2,"n":2,"h":"AA","p":"AA"})"
      << "\n"
      << R"({"s":3,"t":"02:00:01.200Z","row":3,"n":3,"h":"AA","p":"AA"})"
      << "\n";
  journal.close();
  auto gatherer = StartGatherer();
  StartPublisher();
  StoreAt({"02:20:00", "02:50:00", "03:00:01"});
  EXPECT_EQ(GatheredTimes("pc_time", 3), (Rows{{"01:20"}, {"01:50"}, {"02:00"}}));
}

}  // namespace
}  // namespace ionlog::test
