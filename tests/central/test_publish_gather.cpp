// SPDX-License-Identifier: GPL-3.0-or-later
// Rows stored on a bench reach the central PostgreSQL table through a real
// mosquitto, whatever stops and starts on the way.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "central/central_log.h"
#include "central/mqtt_client.h"
#include "central/mqtt_url.h"
#include "storage/data_files.h"
#include "support/eventually.h"
#include "support/files.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

using ::testing::AnyOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(CentralTest, RowsArriveTypedAndInOrder) {
  const auto gatherer = StartGatherer();
  StartPublisher();
  Store(3);
  MeasurementRecord odd = SampleMeasurement(4);
  odd.value = "  -- ";  // the meter gave no number
  odd.note = "проба \"№7\"; ' OR 1=1 --";
  odd.dev_date = "31.02.10";  // no such day
  AppendMeasurement(table_, odd);
  stored_ = 4;
  Store(26);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();

  // In the order they were stored (the rows of one transaction by record).
  const Rows order = db_.Query("SELECT record FROM measurements ORDER BY gathered_at, record");
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i][0], std::to_string(i + 1));
  // Typed: numbers, times with their zone, the meter's serial, the bench.
  const Rows typed = db_.Query(
      "SELECT bench, meter_serial, chan, value, temperature, pg_typeof(value), "
      "pg_typeof(pc_time), to_char(instrument_time AT TIME ZONE current_setting('TimeZone'), "
      "'YYYY-MM-DD HH24:MI:SS'), source, deleted FROM measurements WHERE record IN (2, 4) "
      "ORDER BY record");
  EXPECT_EQ(typed[0], (std::vector<std::string>{"bench-1", "12345", "3", "2.25", "21.5",
                                                "double precision", "timestamp with time zone",
                                                "2010-08-27 14:05:33", "poll", "f"}));
  EXPECT_EQ(typed[1][3], "");  // "--" is NULL
  EXPECT_EQ(typed[1][7], "");  // a date the calendar lacks is NULL
  EXPECT_EQ(db_.Query("SELECT note FROM measurements WHERE record = 4")[0][0], odd.note);
  EXPECT_THAT(GatherLog(), Not(HasSubstr("skipped")));
}

TEST_F(CentralTest, BrokerStoppedAndStartedAgainEveryRowArrivesOnce) {
  const auto gatherer = StartGatherer();
  StartPublisher();
  Store(10);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  // Each row version with the transaction that wrote it.
  const std::string versions = "SELECT record, xmin, gathered_at FROM measurements ORDER BY record";
  const Rows before = db_.Query(versions);
  broker_.Stop();
  Store(15);  // the bench goes on logging
  ASSERT_TRUE(Eventually([this] {
    return PublishLog().find("lost the broker") != std::string::npos ||
           PublishLog().find("cannot reach") != std::string::npos;
  }));
  EXPECT_EQ(Gathered(), 10);
  broker_.Start();
  Store(5);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog() << PublishLog();
  // A replay changes nothing: the rows stored before were not written again.
  const Rows after = db_.Query(versions);
  EXPECT_EQ(Rows(after.begin(), after.begin() + 10), before);
}

TEST_F(CentralTest, GathererKilledMidStreamLosesNothing) {
  auto gatherer = StartGatherer();
  StartPublisher();
  Store(300);
  ASSERT_TRUE(Eventually([this] { return Gathered() >= 20; })) << GatherLog();
  gatherer->Kill(SIGKILL);
  gatherer->Wait();
  const std::int64_t before = Gathered();
  Store(50);
  gatherer = StartGatherer();  // the same session: the broker kept its rows
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  EXPECT_LT(before, 350);
}

TEST_F(CentralTest, GathererKilledWhileTheDatabaseIsAwayLosesNothing) {
  // Rows it has read but not committed are not acknowledged: the broker keeps them.
  auto gatherer = StartGatherer();
  StartPublisher();
  Store(5);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  db_.Stop();
  Store(20);
  ASSERT_TRUE(Eventually([this] {
    return GatherLog().find("the database is unavailable") != std::string::npos;
  })) << GatherLog();
  gatherer->Kill(SIGKILL);
  gatherer->Wait();
  db_.Start();
  gatherer = StartGatherer();
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  // One line each, no notices of the database's, no doubled punctuation.
  std::istringstream lines(GatherLog());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("gather: ")) << line;
    EXPECT_THAT(line, Not(AnyOf(HasSubstr(".;"), HasSubstr(".:"), HasSubstr(".."),
                                HasSubstr("  "), EndsWith("."))));
  }
}

TEST_F(CentralTest, TwoGatherersShareOneDatabase) {
  const auto first = StartGatherer("gatherer-1");
  const auto second = StartGatherer("gatherer-2");
  StartPublisher();
  Store(100);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog() << ReadBytes(dir_.File("gather-gatherer-2.log"));
  EXPECT_THAT(GatherLog() + ReadBytes(dir_.File("gather-gatherer-2.log")),
              Not(HasSubstr("unavailable")));
}

TEST_F(CentralTest, RemarkEditedAndRowDeletedReachTheTable) {
  const auto gatherer = StartGatherer();
  StartPublisher();
  Store(6);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  table_.SetRowField(1, "NOTE", "пересчитано");
  table_.MoveToRow(3);
  table_.Delete();
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  EXPECT_EQ(
      db_.Query("SELECT note, deleted FROM measurements WHERE record IN (2, 4) ORDER BY record"),
      (Rows{{"пересчитано", "f"}, {"", "t"}}));
  // After a restart the file's next rows follow; the changes are not sent again.
  StopPublisher();
  StartPublisher();
  Store(2);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
}

TEST_F(CentralTest, TheBenchesTableFollowsEachBenchsStatus) {
  const auto gatherer = StartGatherer();
  StartPublisher();
  Store(3);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  const std::string query =
      "SELECT online, data_file_name LIKE '%ДАННЫЕ 1.DBF', last_record, meter_serial, "
      "since <= heard_at, since FROM benches WHERE bench = 'bench-1'";
  Rows online;
  ASSERT_TRUE(Eventually([&] {
    online = db_.Query(query);
    return online.size() == 1 && online[0][2] == "3";
  })) << GatherLog();
  EXPECT_EQ(online[0], (std::vector<std::string>{"t", "t", "3", "12345", "t", online[0][5]}));

  // More rows: still online since the same moment.
  Store(2);
  ASSERT_TRUE(Eventually([&] { return db_.Query(query)[0][2] == "5"; })) << GatherLog();
  EXPECT_EQ(db_.Query(query)[0][5], online[0][5]);

  // Gone: offline, with the last file and row it had.
  StopPublisher();
  Rows offline;
  ASSERT_TRUE(Eventually([&] {
    offline = db_.Query(query);
    return offline[0][0] == "f";
  })) << GatherLog();
  EXPECT_EQ(offline[0], (std::vector<std::string>{"f", "t", "5", "12345", "t", offline[0][5]}));
  EXPECT_EQ(db_.Query("SELECT count(*) FROM benches"), (Rows{{"1"}}));
}

TEST_F(CentralTest, ChangesWhileTheBrokerIsAwayAreSentAfterARestart) {
  const auto gatherer = StartGatherer();
  StartPublisher();
  Store(4);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog();
  broker_.Stop();
  table_.SetRowField(0, "NOTE", "после остановки");
  StopPublisher();  // the program ends before it could tell anyone
  broker_.Start();
  StartPublisher();
  ASSERT_TRUE(TableMatchesFile()) << GatherLog() << PublishLog();
}

// Publishes raw payloads on topics of the prefix, as anyone on the broker could.
void PublishRaw(const Mosquitto& broker,
                const std::vector<std::pair<std::string, std::string>>& messages) {
  std::size_t acknowledged = 0;
  MosquittoClient client =
      NewMqttClient(ParseMqttUrl(broker.Url()), "hostile", true, &acknowledged);
  mosquitto_publish_callback_set(client.get(), [](mosquitto*, void* count, int) {
    ++*static_cast<std::size_t*>(count);
  });
  ASSERT_EQ(mosquitto_connect(client.get(), "127.0.0.1", broker.Port(), 30), MOSQ_ERR_SUCCESS);
  for (const auto& [topic, payload] : messages) {
    ASSERT_EQ(mosquitto_publish(client.get(), nullptr, topic.c_str(),
                                static_cast<int>(payload.size()), payload.data(), 1, false),
              MOSQ_ERR_SUCCESS);
  }
  // Every message taken by the broker before the goodbye.
  EXPECT_TRUE(Eventually([&] { return acknowledged == messages.size(); }, std::chrono::seconds(30),
                         [&] { mosquitto_loop(client.get(), 10, 1); }));
  mosquitto_disconnect(client.get());
  mosquitto_loop(client.get(), 10, 1);
}

TEST_F(CentralTest, HostileMessagesAreSkippedAndNeverReachSql) {
  const auto gatherer = StartGatherer();
  const std::string evil_bench = "b'); DROP TABLE measurements; --";
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"lab/b/7/rows", "not json"},
      {"lab/b/7/rows", std::string("\x00\xff\xfe", 3)},
      {"lab/b/7/rows", RowJson("b", "\"1\"")},                        // a text for a number
      {"lab/b/7/rows", RowJson("b", "1.5")},                          // not whole
      {"lab/b/7/rows", RowJson("b", "1", R"(,"x":{"y":1})")},         // nested
      {"lab/b/7/rows", RowJson("b", "1", R"(,"bench":"b")")},         // repeated key
      {"lab/b/7/rows", RowJson("b", "1", ",")},                       // broken
      {"lab/b/7/rows", RowJson("c", "1")},                            // not the topic's bench
      {"lab/b/7/rows", RowJson("b", "1") + std::string(20000, ' ')},  // absurd size
      {"lab/b/7/rows", "{\"bench\":\"b\\u0000\"}"},                   // NUL
      {"lab/b/7/rows", "{\"bench\":\"\xc3\x28\"}"},                   // not UTF-8
      {"lab/b/7/rows", std::string(5'000'000, '[')},                  // deep and huge
  };
  PublishRaw(broker_, hostile);
  // Valid messages, one with SQL in its texts: stored as text.
  PublishRaw(broker_, {{"lab/" + evil_bench + "/7/rows", RowJson(evil_bench, "1")},
                       {"lab/b/7/rows", RowJson("b", "2")}});
  ASSERT_TRUE(Eventually([this] { return Gathered() == 2; })) << GatherLog();
  EXPECT_TRUE(gatherer->Running());
  EXPECT_EQ(db_.Query("SELECT bench FROM measurements ORDER BY record")[0][0], evil_bench);
  const std::string log = GatherLog();
  EXPECT_EQ(Count(log, "skipped"), hostile.size()) << log;
}

TEST_F(CentralTest, AFloodOfJunkIsToldAtARateAndCountedToTheLast) {
  const auto gatherer = StartGatherer();
  constexpr int kJunk = 1000;
  std::vector<std::pair<std::string, std::string>> junk;
  for (int i = 0; i < kJunk; ++i) junk.emplace_back("lab/b/7/rows", "junk " + std::to_string(i));
  PublishRaw(broker_, junk);
  PublishRaw(broker_, {{"lab/b/7/rows", RowJson("b", "1")}});
  ASSERT_TRUE(Eventually([this] { return Gathered() == 1; })) << GatherLog();
  // Each skipped message told in a line of its own or counted in a summary.
  const auto accounted = [this] {
    std::istringstream lines(GatherLog());
    long long told = 0;
    long long counted = 0;
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("gather: skipped a message")) ++told;
      if (std::sscanf(line.c_str(), "gather: skipped %zu more in the last", &count) == 1)
        counted += static_cast<long long>(count);
    }
    return std::pair{told, counted};
  };
  ASSERT_TRUE(Eventually([&] {
    const auto [told, counted] = accounted();
    return told + counted == kJunk;
  })) << GatherLog();
  const auto [told, counted] = accounted();
  EXPECT_LE(told, 2 * CentralLog::kToldPerWindow);
  EXPECT_LE(GatherLog().size(), 20'000U);
  EXPECT_THAT(GatherLog(), HasSubstr("the last of them: skipped a message on \"lab/b/7/rows\""));
}

TEST_F(CentralTest, ARowTheDatabaseRefusesIsSkippedAndTheRestOfItsBatchStored) {
  auto gatherer = StartGatherer();
  gatherer->Kill(SIGTERM);  // its session keeps what comes meanwhile, to hand over at once
  gatherer->Wait();
  std::string refused = RowJson("b", "2");
  refused.replace(refused.find("2026-12-17"), 10, "2026-02-31");  // no such day
  PublishRaw(broker_, {{"lab/b/7/rows", RowJson("b", "1")},
                       {"lab/b/7/rows", refused},
                       {"lab/b/7/rows", RowJson("b", "3")}});
  gatherer = StartGatherer();
  ASSERT_TRUE(Eventually([this] {
    return GatherLog().find("skipped row 2 of bench \"b\": the database refused it") !=
           std::string::npos;
  })) << GatherLog();
  EXPECT_EQ(db_.Query("SELECT record FROM measurements ORDER BY record"), (Rows{{"1"}, {"3"}}));
  EXPECT_TRUE(gatherer->Running());
}

TEST_F(CentralTest, AnOlderMessageAboutARowNeverUndoesANewerOne) {
  // Two gatherers sharing the rows may commit a row's two messages in either order.
  const auto gatherer = StartGatherer();
  PublishRaw(broker_, {{"lab/b/7/rows", RowJson("b", "1", "", "newer", "2000")},
                       {"lab/b/7/rows", RowJson("b", "1", "", "older", "1000")},
                       {"lab/b/7/rows", RowJson("b", "2", "", "last", "3000")}});
  ASSERT_TRUE(Eventually([this] { return Gathered() == 2; })) << GatherLog();
  EXPECT_EQ(db_.Query("SELECT note, sent_us FROM measurements ORDER BY record"),
            (Rows{{"newer", "2000"}, {"last", "3000"}}));
}

TEST_F(CentralTest, ARowSentFromTheFutureIsRefusedAndNeverWins) {
  const auto gatherer = StartGatherer();
  const auto from_now = [](std::chrono::seconds ahead) {
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                              (std::chrono::system_clock::now() + ahead).time_since_epoch())
                              .count());
  };
  PublishRaw(broker_, {{"lab/b/7/rows", RowJson("b", "1", "", "frozen", from_now(std::chrono::hours(24 * 365)))},
                       {"lab/b/7/rows", RowJson("b", "1", "", "real", "1000")},
                       // A bench's clock a minute ahead is taken.
                       {"lab/b/7/rows", RowJson("b", "2", "", "ahead", from_now(std::chrono::minutes(1)))}});
  ASSERT_TRUE(Eventually([this] { return Gathered() == 2; })) << GatherLog();
  EXPECT_EQ(db_.Query("SELECT note FROM measurements ORDER BY record"), (Rows{{"real"}, {"ahead"}}));
  EXPECT_THAT(GatherLog(), HasSubstr("skipped a message on \"lab/b/7/rows\": it was sent 5255"));
  EXPECT_THAT(GatherLog(), HasSubstr("min ahead of this computer's clock"));
}

TEST_F(CentralTest, ABrokerThatDoesNotAnswerNeitherHangsNorHoldsUpTheStop) {
  // A listener whose queue is full: the system drops further connection
  // attempts unanswered, as a host behind a firewall does.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> waiting;
  for (int i = 0; i < 2; ++i) {
    waiting.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(waiting.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/lab";
  ChildProcess gatherer({kCliPath, "gather", "--mqtt", url, "--db", db_.Conninfo()},
                        dir_.File("silent.log"));
  const auto log = [&] { return ReadBytes(dir_.File("silent.log")); };
  EXPECT_TRUE(Eventually([&] {
    return log().find("cannot reach the broker at " + url + ": no answer within") !=
           std::string::npos;
  })) << log();
  gatherer.Kill(SIGTERM);
  EXPECT_TRUE(Eventually([&] { return !gatherer.Running(); }, std::chrono::seconds(5)));
  EXPECT_EQ(gatherer.Wait(), 0);
  for (const int fd : waiting) ::close(fd);
  ::close(listener);
}

class TlsBroker : public CentralTest {
 protected:
  TlsBroker() : CentralTest(true) {}
};

TEST_F(TlsBroker, RowsTravelOverTlsAndAWrongCaIsRefusedClearly) {
  const auto gatherer = StartGatherer();
  StartPublisher();
  Store(20);
  ASSERT_TRUE(TableMatchesFile()) << GatherLog() << PublishLog();
  EXPECT_THAT(ReadBytes(dir_.File("mosquitto.log")), Not(HasSubstr("mqtt://")));

  const std::string other_ca = MakeTestCa(dir_.path(), "other");
  ChildProcess wrong({kCliPath, "gather", "--mqtt", broker_.Url(), "--ca-file", other_ca, "--db",
                      db_.Conninfo(), "--client-id", "wrong-ca"},
                     dir_.File("wrong-ca.log"));
  ASSERT_TRUE(Eventually([&] {
    return ReadBytes(dir_.File("wrong-ca.log"))
               .find("the TLS handshake failed: certificate verify failed") != std::string::npos;
  })) << ReadBytes(dir_.File("wrong-ca.log"));
  EXPECT_THAT(ReadBytes(dir_.File("wrong-ca.log")), Not(HasSubstr("gathering")));
}

class PasswordBroker : public ::testing::Test {
 protected:
  SharedTempDir dir_;
  Mosquitto broker_{dir_.path(), "lab", "right horse"};
  Postgres db_{dir_.path()};
};

TEST_F(PasswordBroker, WrongPasswordIsRefusedWithAClearMessage) {
  WriteBytes(dir_.File("password"), "wrong horse\n");
  const std::string url = "mqtt://lab@127.0.0.1:" + std::to_string(broker_.Port()) + "/lab";
  {
    ChildProcess gatherer({kCliPath, "gather", "--mqtt", url, "--password-file",
                           dir_.File("password"), "--db", db_.Conninfo()},
                          dir_.File("wrong.log"));
    ASSERT_TRUE(Eventually(
        [&] { return ReadBytes(dir_.File("wrong.log")).find("refused") != std::string::npos; }));
  }
  const std::string log = ReadBytes(dir_.File("wrong.log"));
  EXPECT_THAT(log,
              HasSubstr("refused the connection: the broker refused the user name or password"));
  EXPECT_THAT(log, Not(HasSubstr("horse")));
  // The right one, from the environment, is taken.
  ChildProcess gatherer({kCliPath, "gather", "--mqtt", url, "--db", db_.Conninfo()},
                        dir_.File("right.log"), {"IONLOG_MQTT_PASSWORD=right horse"});
  ASSERT_TRUE(Eventually([&] {
    return ReadBytes(dir_.File("right.log")).find("gathering") != std::string::npos;
  })) << ReadBytes(dir_.File("right.log"));
  EXPECT_THAT(ReadBytes(dir_.File("right.log")), HasSubstr("mqtt://lab:***@127.0.0.1"));
}

}  // namespace
}  // namespace ionlog::test
