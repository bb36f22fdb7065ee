// SPDX-License-Identifier: GPL-3.0-or-later
// The autumn night whose 02:xx hour comes twice (Berlin, 2026-10-25): each
// row reaches the central table at the instant it was stored, by the journal
// beside the data file when it has the row, else by the order of the rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "central/local_zone.h"
#include "central/row_instants.h"
#include "storage/data_files.h"
#include "storage/table_file.h"
#include "support/files.h"
#include "support/measurements.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

// The program runs in Berlin's zone while it lives.
class InBerlin {
 public:
  InBerlin() : old_(std::getenv("TZ") ? std::getenv("TZ") : "") {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  ~InBerlin() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

std::string Utc(std::chrono::sys_seconds instant) {
  const std::time_t time = instant.time_since_epoch().count();
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%MZ", &utc);
  return text;
}

TEST(LocalPlacement, AMomentIsOneInstantTwoInTheRepeatedHourAndTheOldOffsetInTheSkippedOne) {
  InBerlin zone;
  struct Case {
    LocalDateTime moment;
    const char* earlier;
    const char* later;
  };
  const Case cases[] = {
      {{2026, 7, 1, 12, 0, 0}, "2026-07-01T10:00Z", "2026-07-01T10:00Z"},
      {{2026, 10, 25, 1, 59, 0}, "2026-10-24T23:59Z", "2026-10-24T23:59Z"},
      {{2026, 10, 25, 2, 0, 0}, "2026-10-25T00:00Z", "2026-10-25T01:00Z"},
      {{2026, 10, 25, 2, 59, 0}, "2026-10-25T00:59Z", "2026-10-25T01:59Z"},
      {{2026, 10, 25, 3, 0, 0}, "2026-10-25T02:00Z", "2026-10-25T02:00Z"},
      {{2026, 3, 29, 2, 30, 0}, "2026-03-29T01:30Z", "2026-03-29T01:30Z"},  // no such time
  };
  for (const Case& c : cases) {
    const std::optional<LocalPlacement> placed = PlaceLocal(c.moment);
    ASSERT_TRUE(placed) << c.earlier;
    EXPECT_EQ(Utc(placed->earlier), c.earlier);
    EXPECT_EQ(Utc(placed->later), c.later);
  }
  EXPECT_FALSE(PlaceLocal({2026, 2, 29, 12, 0, 0}));
  EXPECT_EQ(IsoTimeAt({2026, 10, 25, 2, 30, 0}, PlaceLocal({2026, 10, 25, 2, 30, 0})->later),
            "2026-10-25T02:30:00+01:00");
}

TEST(RowInstants, AJournalEntryStillBeingWrittenCountsOnceItIsWhole) {
  InBerlin zone;
  TempDir dir;
  const std::string path = dir.File("data.dbf");
  MeasurementTable table;
  RecordingDataFileHost host;
  NewDataFile(table, host, path);
  for (const char* time : {"02:10:00", "02:40:00"}) {
    MeasurementRecord record = SampleMeasurement(1);
    record.date = "25.10.26";
    record.time = time;
    AppendMeasurement(table, record);
  }
  table.Close();
  const std::unique_ptr<TableFile> file = OpenTableFile(path, OpenMode::kReadOnly);
  // Both rows were stored in the second hour; row 1's entry is still being written.
  const std::string entries = R"({"s":1,"t":"2026-10-25T01:10:00.500Z","z":"+01:00","row":1})"
                              "\n"
                              R"({"s":2,"t":"01:40:00.500Z","row":2})"
                              "\n";
  WriteBytes(path + ".journal", entries.substr(0, 30));
  RowInstants instants(
      path, file->Fields(),
      [&](std::int64_t record) -> std::optional<std::string> { return file->ReadRecord(record); });
  // Until then the order of the rows places it: the first of the two hours.
  EXPECT_EQ(instants.TimesOf(1, file->ReadRecord(1)).pc_time, "2026-10-25T02:10:00+02:00");
  WriteBytes(path + ".journal", entries);
  EXPECT_EQ(instants.TimesOf(2, file->ReadRecord(2)).pc_time, "2026-10-25T02:40:00+01:00");
  EXPECT_EQ(instants.TimesOf(1, file->ReadRecord(1)).pc_time, "2026-10-25T02:10:00+01:00");
}

class FallBackNight : public CentralTest {
 protected:
  ~FallBackNight() override { StopPublisher(); }  // it reads the zone too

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

  InBerlin zone_;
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
