// SPDX-License-Identifier: GPL-3.0-or-later
// A data file's journal through the broker into the central table journal:
// line for line as the bench wrote it, nothing lost across outages, a line
// changed before it was published found by the gatherer and by verify --db.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "support/eventually.h"
#include "support/files.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The data file's identity, as its .central keeps it.
std::string IdOf(const std::string& data_file) {
  std::istringstream in(ReadBytes(data_file + ".central"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("id=")) return line.substr(3);
  }
  return {};
}

class JournalCentralTest : public CentralTest {
 protected:
  // Polls DEMO for count rows, publishing when publish.
  int Poll(const std::string& file, int count, bool publish, const std::string& log) {
    std::vector<std::string> args = {kCliPath, "poll", "--port", "DEMO", "--count",
                                     std::to_string(count)};
    if (publish) args.insert(args.end(), {"--publish", broker_.Url(), "--bench", "jb"});
    args.push_back(file);
    ChildProcess poller(args, dir_.File(log));
    return poller.Wait();
  }
  // Sends what the central store lacks of file; its status.
  int Publish(const std::string& file, const std::string& log) {
    ChildProcess publisher({kCliPath, "publish", "--publish", broker_.Url(), "--bench", "jb", file},
                           dir_.File(log));
    return publisher.Wait();
  }
  std::vector<std::string> TableLines(const std::string& file) const {
    std::vector<std::string> lines;
    for (const auto& row : db_.Query("SELECT line FROM journal WHERE bench = 'jb' AND data_file = '" +
                                     IdOf(file) + "' ORDER BY seq")) {
      lines.push_back(row[0]);
    }
    return lines;
  }
  // verify --db; its output in out.
  int VerifyDb(const std::vector<std::string>& extra, std::string& out) {
    std::vector<std::string> args = {kCliPath, "verify"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string log = dir_.File("verify-" + std::to_string(++verifies_) + ".log");
    ChildProcess verify(args, log);
    const int status = verify.Wait();
    out = ReadBytes(log);
    return status;
  }
  int verifies_ = 0;
};

TEST_F(JournalCentralTest, APolledFilesJournalIsInTheTableLineForLineAndVerifies) {
  const auto gatherer = StartGatherer();
  const std::string file = dir_.File("polled.dbf");
  EXPECT_EQ(Poll(file, 3, true, "poll.log"), 0) << ReadBytes(dir_.File("poll.log"));
  // The entries written as polling ended follow with publish.
  EXPECT_EQ(Publish(file, "publish.log"), 0) << ReadBytes(dir_.File("publish.log")) << GatherLog();
  const std::vector<std::string> lines = Lines((file + ".journal"));
  ASSERT_GE(lines.size(), 5U);  // made, opened, polling, three rows, ...
  EXPECT_EQ(TableLines(file), lines);
  EXPECT_TRUE(TableMatchesFile(file));
  // What the table says of each line, from the line and its session.
  const Rows rows = db_.Query(
      "SELECT event, record, os_user <> '', host <> '', utc IS NOT NULL, local_time <> '' "
      "FROM journal WHERE data_file = '" + IdOf(file) + "' AND event = 'row' ORDER BY seq");
  ASSERT_EQ(rows.size(), 3U);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], (std::vector<std::string>{"row", std::to_string(i + 1), "t", "t", "t", "t"}));
  }
  EXPECT_EQ(Count(GatherLog(), "breaks"), 0U) << GatherLog();
  std::string out;
  EXPECT_EQ(VerifyDb({"--db", db_.Conninfo(), "--data-file", IdOf(file)}, out), 0) << out;
  EXPECT_NE(out.find("intact: data file " + IdOf(file) + " of bench \"jb\": " +
                     std::to_string(lines.size()) + " journal entries"),
            std::string::npos)
      << out;
  // The .central keeps how far the store confirmed the journal.
  EXPECT_NE(ReadBytes(file + ".central").find("journal=" + std::to_string(lines.size())),
            std::string::npos);
}

TEST_F(JournalCentralTest, NothingIsLostWhileTheBrokerAndTheGathererAreAway) {
  const std::string file = dir_.File("outage.dbf");
  // The gatherer's session exists, then it goes away; so does the broker.
  StartGatherer()->Kill(SIGKILL);
  broker_.Stop();
  Poll(file, 2, true, "poll-1.log");
  broker_.Start();
  // The broker is back, the gatherer not yet: what is sent now waits in its session.
  Poll(file, 2, true, "poll-2.log");
  ASSERT_EQ(FileRows(file).size(), 4U) << ReadBytes(dir_.File("poll-2.log"));
  EXPECT_TRUE(db_.Query("SELECT 1 FROM journal").empty());
  const auto gatherer = StartGatherer();
  EXPECT_EQ(Publish(file, "publish.log"), 0) << ReadBytes(dir_.File("publish.log")) << GatherLog();
  EXPECT_EQ(TableLines(file), Lines((file + ".journal")));
  EXPECT_TRUE(TableMatchesFile(file));
  EXPECT_EQ(Count(GatherLog(), "breaks"), 0U) << GatherLog();
}

TEST_F(JournalCentralTest, ALineChangedBeforeItWasPublishedIsFoundByTheGathererAndVerify) {
  const std::string file = dir_.File("edited.dbf");
  EXPECT_EQ(Poll(file, 2, false, "poll.log"), 0) << ReadBytes(dir_.File("poll.log"));
  // Entry 3 changed on the bench: one digit of its time.
  std::vector<std::string> lines = Lines((file + ".journal"));
  ASSERT_GE(lines.size(), 5U);
  const std::size_t digit = lines[2].find("Z\"") - 1;
  lines[2][digit] = lines[2][digit] == '1' ? '2' : '1';
  {
    std::ofstream out((file + ".journal"), std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
  }
  const auto gatherer = StartGatherer();
  EXPECT_EQ(Publish(file, "publish.log"), 0) << ReadBytes(dir_.File("publish.log")) << GatherLog();
  EXPECT_EQ(TableLines(file), lines);
  const std::string id = IdOf(file);
  EXPECT_TRUE(Eventually([&] {
    return Count(GatherLog(), "the journal of data file " + id + " of bench \"jb\" breaks at entry 4") == 1;
  })) << GatherLog();
  std::string out;
  EXPECT_EQ(VerifyDb({"--db", db_.Conninfo(), "--data-file", id}, out), 1) << out;
  EXPECT_EQ(out, "not intact: data file " + id + " of bench \"jb\": the chain breaks at entry 4: "
                 "it does not follow entry 3 as written (entry 3 or 4 was changed, removed or "
                 "moved)\n");
  // Asked wrongly: status 2, and a password never taken from the command line.
  const std::vector<std::vector<std::string>> wrong = {
      {"--db", db_.Conninfo()},
      {"--data-file", id},
      {"--db", db_.Conninfo(), "--data-file", "not-a-uuid"},
      {"--db", "postgresql://ionlog:s3cret@127.0.0.1/lab", "--data-file", id},
      {file, "--db", db_.Conninfo(), "--data-file", id},
  };
  for (const auto& args : wrong) {
    EXPECT_EQ(VerifyDb(args, out), 2) << args[0] << out;
    EXPECT_EQ(Count(out, "s3cret"), 0U) << out;
  }
  // A data file the store holds nothing of.
  EXPECT_EQ(VerifyDb({"--db", db_.Conninfo(), "--data-file", "00000000-0000-4000-8000-000000000000"},
                     out),
            1);
  EXPECT_NE(out.find("the central store holds no journal entry of it"), std::string::npos) << out;
}

}  // namespace
}  // namespace ionlog::test
