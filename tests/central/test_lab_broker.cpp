// SPDX-License-Identifier: GPL-3.0-or-later
// A lab's broker with a user per bench and an ACL: a bench the broker refuses
// says what was refused and why, and backs off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "central/publish_state.h"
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
                                             "pattern write lab/%u/#\n", false, false}};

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
    EXPECT_LE(Count(said, "publish:"), 2U) << c.name << ":\n" << said;
    EXPECT_EQ(Count(said, ".;"), 0U) << said;
    // The rows the broker refused are not taken for delivered.
    EXPECT_EQ(LoadPublishState(dir_.File(c.name + ".dbf")).delivered, 0) << c.name;
  }
}

}  // namespace
}  // namespace ionlog::test
