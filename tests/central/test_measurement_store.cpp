// SPDX-License-Identifier: GPL-3.0-or-later
// Many rows a transaction in the central table: a row the database refuses
// leaves the rest of its batch stored, and of two messages about one row the
// one sent later wins, whichever batch or order they come in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "central/row_message.h"
#include "gather/measurement_store.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

using ::testing::HasSubstr;

RowMessage Row(const std::string& record, const std::string& note = "",
               const std::string& sent_us = "1", const std::string& day = "2026-12-17") {
  std::string json = RowJson("b", record, "", note, sent_us);
  json.replace(json.find("2026-12-17"), 10, day);
  return ParseRowMessage(json);
}

class StoreTest : public ::testing::Test {
 protected:
  SharedTempDir dir_;
  Postgres db_{dir_.path()};
  MeasurementStore store_{db_.Conninfo()};
};

TEST_F(StoreTest, ARefusedRowLeavesTheRestOfItsBatchStoredInOneTransaction) {
  const std::vector<RowMessage> rows = {Row("1"), Row("2", "", "1", "2026-02-31"), Row("3")};
  const std::vector<RefusedRow> refused = store_.Upsert(rows);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].index, 1u);
  EXPECT_THAT(refused[0].reason, HasSubstr("out of range"));
  EXPECT_EQ(db_.Query("SELECT record, count(*) OVER (PARTITION BY gathered_at) FROM measurements "
                      "ORDER BY record"),
            (Rows{{"1", "2"}, {"3", "2"}}));
}

TEST_F(StoreTest, OfTwoMessagesAboutARowTheOneSentLaterWins) {
  struct Case {
    const char* name;
    std::vector<std::vector<RowMessage>> batches;  // in the order they are committed
    std::string note;
  };
  const std::vector<Case> cases = {
      {"one batch, newer first", {{Row("1", "newer", "20"), Row("1", "older", "10")}}, "newer"},
      {"one batch, older first", {{Row("2", "older", "10"), Row("2", "newer", "20")}}, "newer"},
      {"two batches, newer first", {{Row("3", "newer", "20")}, {Row("3", "older", "10")}}, "newer"},
      {"one batch, sent at once", {{Row("4", "first", "10"), Row("4", "second", "10")}}, "second"},
      {"with others between",
       {{Row("5", "older", "10"), Row("6"), Row("5", "newer", "20"), Row("7")}},
       "newer"},
  };
  for (const Case& c : cases) {
    for (const auto& batch : c.batches) EXPECT_TRUE(store_.Upsert(batch).empty()) << c.name;
    const std::string record = std::to_string(c.batches.front().front().record);
    EXPECT_EQ(db_.Query("SELECT note FROM measurements WHERE record = " + record), (Rows{{c.note}}))
        << c.name;
  }
  EXPECT_EQ(db_.Query("SELECT count(*) FROM measurements")[0][0], "7");
}

TEST_F(StoreTest, AnOlderDatabaseGetsTheNotebookKeyOfTheRowsItHolds) {
  // The table as the previous schema version had it.
  db_.Query(
      "DROP TABLE journal; DROP VIEW measurement_records; "
      "ALTER TABLE measurements DROP COLUMN notebook_key; "
      "DROP INDEX measurements_notebook_time; DROP FUNCTION ionlog_notebook_key; UPDATE "
      "ionlog_schema SET version = 2; SELECT 1");
  const auto notebook = [](const std::string& record, const std::string& time) {
    RowMessage row = Row(record);
    row.source = "notebook";
    row.instrument_time = time;
    return row;
  };
  // One notebook record downloaded twice (its time told in two zones), another, a polled row.
  EXPECT_TRUE(
      store_
          .Upsert(std::vector<RowMessage>{notebook("1", "2026-12-17T10:00:00+03:00"),
                                          notebook("2", "2026-12-17T08:00:00+01:00"),
                                          notebook("3", "2026-12-17T10:00:01+03:00"), Row("4")})
          .empty());

  MeasurementStore upgraded(db_.Conninfo());
  EXPECT_EQ(db_.Query("SELECT max(version) FROM ionlog_schema")[0][0],
            std::to_string(kSchemaVersion));
  const Rows keys = db_.Query(
      "SELECT record, notebook_key, dense_rank() OVER (ORDER BY notebook_key) FROM measurements "
      "ORDER BY record");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0][1], "7|1797490800|1|2|7,50|pH");
  EXPECT_EQ(keys[0][2], keys[1][2]);
  EXPECT_NE(keys[0][2], keys[2][2]);
  EXPECT_EQ(keys[3][1], "");  // a polled row has none
  // The view holds each record once.
  EXPECT_EQ(db_.Query("SELECT record FROM measurement_records ORDER BY record"),
            (Rows{{"1"}, {"3"}, {"4"}}));
}

}  // namespace
}  // namespace ionlog::test
