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

}  // namespace
}  // namespace ionlog::test
