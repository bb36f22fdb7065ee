// SPDX-License-Identifier: GPL-3.0-or-later
// A row is delivered only when the central table holds it: the bench keeps
// what the gatherer has not confirmed and sends it again, through a broker
// that lost everything it had, and `ionlog-cli publish` sends what a data
// file's rows lack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <signal.h>

#include <set>

#include "central/mqtt_client.h"
#include "central/mqtt_url.h"
#include "central/receipt.h"
#include "central/record_set.h"
#include "records/publish_state.h"
#include "support/eventually.h"
#include "support/files.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

using ::testing::HasSubstr;

// The records of the rows a client subscribed to PREFIX/+/+/rows has seen.
class RowSpy {
 public:
  explicit RowSpy(const Mosquitto& broker)
      : client_(NewMqttClient(ParseMqttUrl(broker.Url()), "spy", true, &records_)) {
    mosquitto_message_callback_set(client_.get(), [](mosquitto*, void* records,
                                                     const mosquitto_message* message) {
      const RowMessage row = ParseRowMessage(std::string_view(
          static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)));
      static_cast<std::set<std::int64_t>*>(records)->insert(row.record);
    });
    EXPECT_EQ(mosquitto_connect(client_.get(), "127.0.0.1", broker.Port(), 30), MOSQ_ERR_SUCCESS);
    mosquitto_subscribe(client_.get(), nullptr, "lab/+/+/rows", 1);
  }
  // Waits until the broker has taken every record first..last.
  bool SawAll(std::int64_t first, std::int64_t last) {
    return Eventually(
        [&] {
          for (std::int64_t record = first; record <= last; ++record) {
            if (!records_.contains(record)) return false;
          }
          return true;
        },
        std::chrono::seconds(60), [&] { mosquitto_loop(client_.get(), 20, 1); });
  }

 private:
  std::set<std::int64_t> records_;
  MosquittoClient client_;
};

class BrokerWithoutSavedState : public CentralTest {
 protected:
  BrokerWithoutSavedState() : CentralTest(false, false) {}
};

TEST_F(BrokerWithoutSavedState, RowsTheBrokerTookAndLostWithAKillAreSentAgainUntilConfirmed) {
  auto gatherer = StartGatherer();
  StartPublisher();
  Store(10);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  ASSERT_TRUE(publisher_->WaitAllDelivered(std::chrono::seconds(30)));
  const std::string versions = "SELECT record, xmin, gathered_at, sent_us FROM measurements ORDER BY record";
  const Rows before = db_.Query(versions);

  // The gatherer stops; the broker keeps its session and takes the rows
  // meant for it (a notebook's worth), then dies with them.
  gatherer->Kill(SIGTERM);
  ASSERT_EQ(gatherer->Wait(), 0);
  {
    RowSpy spy(broker_);
    Store(512);
    ASSERT_TRUE(spy.SawAll(11, 522));
  }
  EXPECT_EQ(publisher_->Undelivered(), 512);
  broker_.Kill();
  broker_.Start();
  gatherer = StartGatherer();

  ASSERT_TRUE(TableMatchesFile()) << GatherLog() << PublishLog();
  ASSERT_TRUE(publisher_->WaitAllDelivered(std::chrono::seconds(60))) << publisher_->Undelivered();
  // The repeats changed nothing of the rows the table had.
  const Rows after = db_.Query(versions);
  EXPECT_EQ(Rows(after.begin(), after.begin() + 10), before);
  // Kept beside the file (within a moment: the state is saved a few times a second).
  EXPECT_TRUE(Eventually([&] {
    const PublishState state = LoadPublishState(data_);
    return state.sent == 522 && state.confirmed == std::vector<RecordRange>{{1, 522}};
  })) << ReadBytes(data_ + ".central");
}

TEST_F(CentralTest, PublishSendsWhatTheStoreNeverGotAndWaitsForItsReceipts) {
  // A data file whose rows an older program counted delivered when the broker
  // took them, and the broker lost them: none is in the table.
  Store(40);
  table_.SetRowField(2, "NOTE", "исправлено");
  table_.Close();
  const std::string central = data_ + ".central";
  WriteBytes(central, "id=0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c01\ndelivered=40\n");
  const Rows file_rows = FileRows();
  const std::vector<std::string> publish = {kCliPath,  "publish", "--publish", broker_.Url(),
                                            "--bench", "bench-1", "--wait"};
  const auto run = [&](const std::string& wait, const std::string& log) {
    std::vector<std::string> args = publish;
    args.insert(args.end(), {wait, data_});
    ChildProcess cli(args, dir_.File(log));
    return cli.Wait();
  };

  // No gatherer: nothing is confirmed within the wait.
  EXPECT_EQ(run("2", "publish-1.log"), 1);
  EXPECT_THAT(ReadBytes(dir_.File("publish-1.log")),
              HasSubstr("publish: 40 rows not yet in the central store"));
  EXPECT_EQ(Gathered(), 0);

  const auto gatherer = StartGatherer();
  EXPECT_EQ(run("120", "publish-2.log"), 0) << ReadBytes(dir_.File("publish-2.log")) << GatherLog();
  EXPECT_THAT(ReadBytes(dir_.File("publish-2.log")), HasSubstr("publish: every row delivered"));
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  EXPECT_EQ(FileRows(), file_rows);  // no row added
  const PublishState state = LoadPublishState(data_);
  EXPECT_EQ(state.id, "0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c01");
  EXPECT_EQ(state.confirmed, (std::vector<RecordRange>{{1, 40}}));

  // All confirmed: a further run sends nothing and ends at once.
  const Rows versions = db_.Query("SELECT record, xmin FROM measurements ORDER BY record");
  EXPECT_EQ(run("5", "publish-3.log"), 0) << ReadBytes(dir_.File("publish-3.log"));
  EXPECT_EQ(db_.Query("SELECT record, xmin FROM measurements ORDER BY record"), versions);
}

TEST(Receipts, RunsOfRecordsPerBenchAndFileReadBackAsSent) {
  const auto row = [](const std::string& bench, const std::string& file, std::int64_t record,
                      std::int64_t sent_us) {
    RowMessage message;
    message.bench = bench;
    message.data_file = file;
    message.record = record;
    message.sent_us = sent_us;
    return message;
  };
  // Out of order, a repeat, a change sent later, two files and two benches.
  const std::vector<AddressedReceipt> receipts =
      ReceiptsOf({row("B1", "f", 3, 5), row("B1", "f", 1, 5), row("B1", "f", 2, 5),
                  row("B1", "f", 2, 5), row("B1", "f", 2, 9), row("B1", "f", 7, 5),
                  row("B1", "g", 1, 5), row("B2", "f", 1, 5)});
  ASSERT_EQ(receipts.size(), 3U);
  EXPECT_EQ(receipts[0].bench, "B1");
  EXPECT_EQ(receipts[0].receipt,
            (Receipt{false, "f", {{1, 3, 5}, {2, 2, 9}, {7, 7, 5}}, {}}));
  EXPECT_EQ(receipts[1].receipt, (Receipt{false, "g", {{1, 1, 5}}, {}}));
  EXPECT_EQ(receipts[2].bench, "B2");
  for (const AddressedReceipt& addressed : receipts) {
    EXPECT_EQ(ParseReceipt(ReceiptJson(addressed.receipt)), addressed.receipt);
  }
  EXPECT_EQ(ParseReceipt(ReceiptJson(Receipt{true, {}, {}, {}})), (Receipt{true, {}, {}, {}}));
  for (const char* bad : {"[]", "{}", R"({"data_file":"f","rows":[[2,1,5]]})",
                          R"({"data_file":"f","rows":[[1,2]]})", "not json"}) {
    EXPECT_THROW(ParseReceipt(bad), std::runtime_error) << bad;
  }
}

TEST(Receipts, ConfirmedRecordsMergeIntoRuns) {
  RecordSet set;
  set.Add(5, 7);
  set.Add(1, 2);
  set.Add(3, 4);  // joins both
  set.Add(10, 12);
  set.Add(6, 11);  // swallows and joins
  set.Add(20, 20);
  EXPECT_EQ(set.Runs(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 12}, {20, 20}}));
  EXPECT_EQ(set.FirstMissingFrom(1), 13);
  EXPECT_EQ(set.FirstMissingFrom(15), 15);
  EXPECT_TRUE(set.Contains(20));
  EXPECT_FALSE(set.Contains(13));
  EXPECT_EQ(set.CountUpTo(100), 13);
  EXPECT_EQ(set.CountUpTo(10), 10);
  EXPECT_EQ(set.CountUpTo(0), 0);
}

}  // namespace
}  // namespace ionlog::test
