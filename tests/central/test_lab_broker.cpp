// SPDX-License-Identifier: GPL-3.0-or-later
// A lab's broker with a user per bench and an ACL: a bench the broker refuses
// says what was refused and why, and backs off; under the set-up that
// broker-config prints no bench writes as another nor takes the gatherer's rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <sstream>

#include <mosquitto.h>

#include "central/mqtt_client.h"
#include "central/mqtt_url.h"
#include "central/row_publisher.h"
#include "platform/account.h"
#include "records/publish_state.h"
#include "support/eventually.h"
#include "support/files.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

using ::testing::HasSubstr;

// The broker's log lines holding part, each as its time (whole seconds).
std::vector<long long> Stamps(const std::string& log, const std::string& part) {
  std::vector<long long> stamps;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) != std::string::npos) stamps.push_back(std::stoll(line));
  }
  return stamps;
}

long long LastStamp(const std::string& log) {
  const std::size_t start = log.rfind('\n', log.size() - 2);
  return std::stoll(log.substr(start == std::string::npos ? 0 : start + 1));
}

class LabBroker : public ::testing::Test {
 protected:
  SharedTempDir dir_;
  Mosquitto broker_{dir_.path(), BrokerSetup{{{"B1", "pw-b1"}, {"B2", "pw-b2"}},
                                             "pattern write lab/%u/#\n", false, false, true}};

  std::string Url(const std::string& user) const {
    return "mqtt://" + user + "@127.0.0.1:" + std::to_string(broker_.Port()) + "/lab";
  }
};

TEST_F(LabBroker, ARefusedBenchSaysWhyOnceAndBacksOff) {
  struct Case {
    std::string name;
    std::string user;
    std::string password;
    std::string said;        // in the bench's log
    std::string connection;  // the broker's log line of each attempt
  };
  const std::vector<Case> cases = {
      {"another-name", "B2", "pw-b2",
       "the broker does not let bench \"B1\" publish to lab/B1/status: ",
       "u'B2'"},
      {"wrong-password", "B1", "wrong",
       "refused the connection: the broker refused the user name or password",
       "disconnected, not authorised"},
  };
  std::vector<std::unique_ptr<ChildProcess>> benches;
  for (const Case& c : cases) {
    benches.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{kCliPath, "poll", "--port", "DEMO", "--interval", "3",
                                 "--publish", Url(c.user), "--bench", "B1",
                                 dir_.File(c.name + ".dbf")},
        dir_.File(c.name + ".log"), std::vector<std::string>{"IONLOG_MQTT_PASSWORD=" + c.password}));
  }
  // 30 s of the broker's time from the first attempt on.
  long long first = 0;
  ASSERT_TRUE(Eventually([&] {
    const std::string log = broker_.Log();
    for (const Case& c : cases) {
      if (Stamps(log, c.connection).empty()) return false;
    }
    first = std::min(Stamps(log, cases[0].connection)[0], Stamps(log, cases[1].connection)[0]);
    return LastStamp(log) >= first + 30;
  }, std::chrono::seconds(90))) << broker_.Log() << ReadBytes(dir_.File(cases[0].name + ".log"));
  const std::string log = broker_.Log();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::size_t attempts = 0;
    for (const long long stamp : Stamps(log, c.connection)) attempts += stamp <= first + 30;
    // Waits of 0.5, 1, 2, 4, 8, 8... s: 8 attempts in 30 s; twice a second would be 60.
    EXPECT_GE(attempts, 3U) << c.name;
    EXPECT_LE(attempts, 9U) << c.name << "\n" << log;
    EXPECT_TRUE(benches[i]->Running()) << c.name;
    benches[i]->Kill(SIGKILL);
    benches[i]->Wait();
    const std::string said = ReadBytes(dir_.File(c.name + ".log"));
    EXPECT_EQ(Count(said, c.said), 1U) << c.name << ":\n" << said;
    // Besides how many rows wait for the central store (told at most every 10 s).
    const std::size_t waiting = Count(said, " not yet in the central store");
    EXPECT_GE(waiting, 1U) << c.name << ":\n" << said;
    EXPECT_LE(Count(said, "publish:") - waiting, 2U) << c.name << ":\n" << said;
    EXPECT_EQ(Count(said, ".;"), 0U) << said;
    // The rows the broker refused are not taken for delivered.
    EXPECT_TRUE(LoadPublishState(dir_.File(c.name + ".dbf")).confirmed.empty()) << c.name;
  }
}

TEST(BrokerConfig, RefusesNamesThatAreNotOneUserAndOneTopicLevel) {
  SharedTempDir dir;
  for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
           {"--bench", "B 1", "--gatherer", "G"},
           {"--bench", "lab/B1", "--gatherer", "G"},
           {"--bench", "B#", "--gatherer", "G"},
           {"--bench", "B1\nuser G", "--gatherer", "G"},
           {"--bench", "G", "--gatherer", "G"},
           {"--bench", "B1", "--bench", "B1", "--gatherer", "G"},
           {"--bench", "B1"},
       }) {
    std::vector<std::string> args = {kCliPath, "broker-config", "--prefix", "lab"};
    args.insert(args.end(), names.begin(), names.end());
    ChildProcess config(args, dir.File("config.log"));
    EXPECT_EQ(config.Wait(), 2) << names[1];
  }
  EXPECT_EQ(Count(ReadBytes(dir.File("config.log")), "ACL"), 0U);
}

// The lab that broker-config describes: its ACL and settings as printed, a
// user each for benches B1 and B2 and gatherer G, and the central table.
class GeneratedSetUp : public ::testing::Test {
 protected:
  GeneratedSetUp() : broker_(dir_.path(), Setup(dir_)) {}

  static BrokerSetup Setup(const SharedTempDir& dir) {
    ChildProcess config({kCliPath, "broker-config", "--prefix", "lab", "--bench", "B1", "--bench",
                         "B2", "--gatherer", "G"},
                        dir.File("broker-config.sh"));
    EXPECT_EQ(config.Wait(), 0);
    const std::string script = ReadBytes(dir.File("broker-config.sh"));
    const std::string begin = "<<'ACL'\n";
    const std::size_t from = script.find(begin) + begin.size();
    BrokerSetup setup;
    setup.acl = script.substr(from, script.find("\nACL\n", from) + 1 - from);
    setup.username_as_client_id = script.find("\nuse_username_as_clientid true\n") != std::string::npos;
    for (const char* user : {"B1", "B2", "G"}) {
      EXPECT_NE(script.find("mosquitto_passwd /etc/mosquitto/passwd " + std::string(user)),
                std::string::npos);
      setup.users.emplace_back(user, std::string("pw-") + user);
    }
    return setup;
  }

  // A client of user logged in with its password, connected.
  MosquittoClient Login(const std::string& user, const std::string& client_id, bool clean) {
    MqttEndpoint endpoint = ParseMqttUrl(broker_.Url());
    endpoint.user = user;
    endpoint.password = "pw-" + user;
    MosquittoClient client = NewMqttClient(endpoint, client_id, clean, &events_);
    mosquitto_publish_callback_set(client.get(), [](mosquitto*, void* events, int) {
      ++static_cast<Events*>(events)->acknowledged;
    });
    mosquitto_subscribe_callback_set(client.get(), [](mosquitto*, void* events, int, int, const int*) {
      ++static_cast<Events*>(events)->subscribed;
    });
    mosquitto_message_callback_set(client.get(),
                                   [](mosquitto*, void* events, const mosquitto_message*) {
                                     ++static_cast<Events*>(events)->received;
                                   });
    EXPECT_EQ(mosquitto_connect(client.get(), "127.0.0.1", broker_.Port(), 30), MOSQ_ERR_SUCCESS);
    return client;
  }

  // Each message on a connection of its own: mosquitto closes the connection
  // after a message it refused when its queues are not capped.
  void PublishAs(const std::string& user,
                 const std::vector<std::pair<std::string, std::string>>& messages) {
    for (const auto& [topic, payload] : messages) {
      events_ = {};
      MosquittoClient client = Login(user, user + "-raw", true);
      mosquitto_publish(client.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                        payload.data(), 1, false);
      EXPECT_TRUE(Eventually([&] { return events_.acknowledged == 1; }, std::chrono::seconds(30),
                             [&] { mosquitto_loop(client.get(), 10, 1); }))
          << topic;
      mosquitto_disconnect(client.get());
      mosquitto_loop(client.get(), 10, 1);
    }
  }

  std::unique_ptr<ChildProcess> StartGatherer() {
    const std::string log = dir_.File("gather.log");
    const std::size_t before = Exists(log) ? Count(ReadBytes(log), "gathering") : 0;
    auto gatherer = std::make_unique<ChildProcess>(
        std::vector<std::string>{kCliPath, "gather", "--mqtt",
                                 "mqtt://G@127.0.0.1:" + std::to_string(broker_.Port()) + "/lab",
                                 "--db", db_.Conninfo()},
        log, std::vector<std::string>{"IONLOG_MQTT_PASSWORD=pw-G"});
    EXPECT_TRUE(Eventually([&] { return Count(ReadBytes(log), "gathering") > before; }))
        << ReadBytes(log);
    return gatherer;
  }

  struct Events {
    std::size_t acknowledged = 0;
    std::size_t subscribed = 0;
    std::size_t received = 0;
  };
  SharedTempDir dir_;
  Mosquitto broker_;
  Postgres db_{dir_.path()};
  Events events_;
};

TEST_F(GeneratedSetUp, NoBenchWritesUnderAnotherNameNorTakesTheGatherersRows) {
  auto gatherer = StartGatherer();
  gatherer->Kill(SIGTERM);  // its session keeps the rows meanwhile
  ASSERT_EQ(gatherer->Wait(), 0);
  PublishAs("B1", {{"lab/B1/7/rows", RowJson("B1", "1", "", "real", "1000")},
                   {"lab/B1/7/rows", RowJson("B1", "2", "", "real", "1000")}});
  // B2 writes over B1's row, sent later, and as itself.
  PublishAs("B2", {{"lab/B1/7/rows", RowJson("B1", "1", "", "spoof", "2000")},
                   {"lab/B1/7/rows", RowJson("B1", "3", "", "spoof", "2000")},
                   {"lab/B2/7/rows", RowJson("B2", "1", "", "own", "1000")}});
  // B2 takes the gatherer's session, by any id it may guess, and reads what it can.
  for (const std::string& id : {std::string("G"), "ionlog-gather-" + HostName()}) {
    events_ = {};
    MosquittoClient thief = Login("B2", id, false);
    mosquitto_subscribe(thief.get(), nullptr, "lab/#", 1);
    ASSERT_TRUE(Eventually([&] { return events_.subscribed == 1; }, std::chrono::seconds(30),
                           [&] { mosquitto_loop(thief.get(), 10, 1); }));
    for (int i = 0; i < 20; ++i) mosquitto_loop(thief.get(), 10, 1);
    EXPECT_EQ(events_.received, 0U) << id;
    mosquitto_disconnect(thief.get());
    mosquitto_loop(thief.get(), 10, 1);
  }
  // Each bench listens for every bench's receipts, and hears only its own.
  struct Heard {
    bool subscribed = false;
    std::vector<std::string> topics;
  };
  std::map<std::string, Heard> heard;
  std::vector<MosquittoClient> listeners;
  for (const std::string bench : {"B1", "B2"}) {
    MqttEndpoint endpoint = ParseMqttUrl(broker_.Url());
    endpoint.user = bench;
    endpoint.password = "pw-" + bench;
    listeners.push_back(NewMqttClient(endpoint, bench, true, &heard[bench]));
    mosquitto_subscribe_callback_set(listeners.back().get(),
                                     [](mosquitto*, void* heard, int, int, const int*) {
                                       static_cast<Heard*>(heard)->subscribed = true;
                                     });
    mosquitto_message_callback_set(listeners.back().get(), [](mosquitto*, void* heard,
                                                              const mosquitto_message* message) {
      static_cast<Heard*>(heard)->topics.push_back(message->topic);
    });
    ASSERT_EQ(mosquitto_connect(listeners.back().get(), "127.0.0.1", broker_.Port(), 30),
              MOSQ_ERR_SUCCESS);
    mosquitto_subscribe(listeners.back().get(), nullptr, "lab/+/receipts", 1);
  }
  const auto loop = [&] {
    for (const MosquittoClient& listener : listeners) mosquitto_loop(listener.get(), 10, 1);
  };
  ASSERT_TRUE(Eventually([&] { return heard["B1"].subscribed && heard["B2"].subscribed; },
                         std::chrono::seconds(30), loop));
  gatherer = StartGatherer();
  const auto table = [this] {
    return db_.Query("SELECT bench, record, note FROM measurements ORDER BY bench, record");
  };
  EXPECT_TRUE(Eventually([&] { return table().size() == 3; })) << ReadBytes(dir_.File("gather.log"));
  EXPECT_EQ(table(), (Rows{{"B1", "1", "real"}, {"B1", "2", "real"}, {"B2", "1", "own"}}));
  // The gatherer may send the receipts, and each reaches its bench alone.
  EXPECT_TRUE(Eventually(
      [&] { return !heard["B1"].topics.empty() && !heard["B2"].topics.empty(); },
      std::chrono::seconds(30), loop))
      << ReadBytes(dir_.File("gather.log"));
  for (const auto& [bench, got] : heard) {
    for (const std::string& topic : got.topics) EXPECT_EQ(topic, "lab/" + bench + "/receipts");
  }
}

}  // namespace
}  // namespace ionlog::test
