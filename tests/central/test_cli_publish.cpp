// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli poll --publish against the simulated meter: a poller killed
// while the broker was away publishes the rest when it runs again.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/eventually.h"
#include "support/files.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

TEST_F(CentralTest, PollerKilledAndRestartedPublishesTheRestFirst) {
  const auto gatherer = StartGatherer();
  const std::string file = dir_.File("cli.dbf");
  const std::vector<std::string> poll = {kCliPath,     "poll",     "--port",    "DEMO",
                                         "--interval", "3",        "--publish", broker_.Url(),
                                         "--bench",    "cli-bench"};
  broker_.Stop();
  {
    std::vector<std::string> args = poll;
    args.push_back(file);
    ChildProcess poller(args, dir_.File("poll-1.log"));
    // Rows wait for the broker, and the poll says how many.
    ASSERT_TRUE(Eventually(
        [&] {
          return Exists(file) && FileRows(file).size() >= 2 &&
                 ReadBytes(dir_.File("poll-1.log")).find(" rows not yet in the central store") !=
                     std::string::npos;
        },
        std::chrono::seconds(60)))
        << ReadBytes(dir_.File("poll-1.log"));
    poller.Kill(SIGKILL);
    EXPECT_EQ(poller.Wait(), 128 + SIGKILL);
  }
  const std::size_t stored_before = FileRows(file).size();
  EXPECT_EQ(Gathered(), 0);
  broker_.Start();
  std::vector<std::string> args = poll;
  args.insert(args.end(), {"--count", "2", file});
  ChildProcess poller(args, dir_.File("poll-2.log"));
  EXPECT_EQ(poller.Wait(), 0) << ReadBytes(dir_.File("poll-2.log"));
  EXPECT_EQ(FileRows(file).size(), stored_before + 2);
  ASSERT_TRUE(TableMatchesFile(file)) << GatherLog() << ReadBytes(dir_.File("poll-2.log"));
  // The rows of the killed run went first.
  const Rows order = db_.Query("SELECT record FROM measurements ORDER BY gathered_at, record");
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i][0], std::to_string(i + 1));
  EXPECT_NE(ReadBytes(dir_.File("poll-2.log")).find("publish: every row delivered"),
            std::string::npos);
}

TEST(CliAddresses, APasswordOnTheCommandLineIsRefusedBeforeAnythingRuns) {
  SharedTempDir dir;
  const std::string file = dir.File("never.dbf");
  const std::vector<std::vector<std::string>> commands = {
      {kCliPath, "poll", "--port", "DEMO", "--publish", "mqtt://lab:s3cret@127.0.0.1/lab", file},
      {kCliPath, "gather", "--mqtt", "mqtt://gatherer:s3cret@127.0.0.1/lab", "--db", "x"},
      {kCliPath, "gather", "--mqtt", "mqtt://127.0.0.1/lab", "--db",
       "postgresql://ionlog:s3cret@127.0.0.1/lab"},
  };
  for (const auto& command : commands) {
    ChildProcess cli(command, dir.File("cli.log"));
    EXPECT_EQ(cli.Wait(), 2) << command[1];
  }
  const std::string log = ReadBytes(dir.File("cli.log"));
  EXPECT_EQ(Count(log, "leave the password out of the address"), commands.size()) << log;
  EXPECT_EQ(Count(log, "IONLOG_MQTT_PASSWORD"), 2U) << log;
  EXPECT_EQ(Count(log, "PGPASSWORD"), 1U) << log;
  EXPECT_EQ(Count(log, "s3cret"), 0U) << log;
  EXPECT_FALSE(Exists(file));
}

}  // namespace
}  // namespace ionlog::test
