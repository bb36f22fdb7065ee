// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli verify and history from outside, and the journal of a poll with
// --sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/cli_on_data_file.h"
#include "support/export_fixtures.h"
#include "support/files.h"
#include "testlib_records.h"

namespace ionlog {
namespace {

using test::ShellQuote;
using CliRecords = test::CliOnDataFile;

// Runs the command line program and compares its exit status and printed text. Verify gives 0 for
// an intact file, 1 for one that is missing or not intact, and 2 for wrong arguments; history is
// held to the same numbers. Two tests start from a five-record file made with its journal, while
// the third lets a demo poll write both and then reads the journal back.
TEST_F(CliRecords, VerifyVerdictsAndStatuses) {
  test::MakeJournaledFile(data_, 5);
  const std::string quoted = ShellQuote(data_);
  std::string output;
  EXPECT_EQ(Cli("verify " + quoted, &output), 0);
  EXPECT_EQ(output, "intact: " + data_ + ": 5 records, 10 journal entries, the chain unbroken\n");

  // Record 4 was stored by entry 6, after the created and opened entries and three rows, so the
  // message can name the entry as well as both values.
  test::PutFieldInFile(data_, 4, "N", "44");
  EXPECT_EQ(Cli("verify " + quoted, &output), 1);
  EXPECT_EQ(output, "not intact: " + data_ +
                        ": record 4, field N: the journal says 4 (entry 6), the file holds 44\n");

  test::PutFieldInFile(data_, 4, "N", "4");
  std::vector<std::string> lines = test::JournalLines(data_);
  lines.erase(lines.begin() + 6);
  test::WriteJournalLines(data_, lines);
  EXPECT_EQ(Cli("verify " + quoted, &output), 1);
  EXPECT_EQ(output, "not intact: " + data_ +
                        ": journal line 7 is entry 8 where entry 7 was expected: entries were "
                        "removed or moved\n");

  std::remove(JournalPathOf(data_).c_str());
  EXPECT_EQ(Cli("verify " + quoted, &output), 1);
  EXPECT_EQ(output, "not intact: " + data_ + ": there is no journal beside it (" +
                        JournalPathOf(data_) + ")\n");
  EXPECT_EQ(Cli("verify " + ShellQuote(dir_.File("missing.dbf")) + " 2>&1", &output), 1);
  EXPECT_EQ(Cli("verify 2>/dev/null"), 2);
  EXPECT_EQ(Cli("verify " + quoted + " --strict 2>/dev/null"), 2);
}

TEST_F(CliRecords, HistoryForAPersonAndForSomeRows) {
  test::MakeJournaledFile(data_, 5);
  std::string output;
  ASSERT_EQ(Cli("history " + ShellQuote(data_) + " --rows 2-3", &output), 0) << output;
  // The search skips a line of another form, so a changed layout shows up below as a missing
  // event. The one group takes the text after user and host.
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \(UTC \d\d:\d\d:\d\d\.\d{3}Z\)  [^ ]+@[^ ]+  (.*)\n)");
  std::vector<std::string> events;
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
    events.push_back((*it)[1]);
  }
  // Entries that belong to no row, such as the opening, are filtered out; the others keep the
  // journal's order.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "row stored  record 2  N 2, from poll, sample \"S-1\"",
                        "row stored  record 3  N 3, from poll, sample \"S-1\"",
                        "remark changed  record 2  \"\" -> \"checked\", reason: typo",
                        "row deleted  record 3  reason: bubble in the cell"}))
      << output;
  ASSERT_EQ(Cli("history " + ShellQuote(data_), &output), 0);
  EXPECT_NE(output.find("file made  identity "), std::string::npos) << output;
  EXPECT_NE(output.find("opened  by ionlog-test "), std::string::npos) << output;
  EXPECT_EQ(Cli("history " + ShellQuote(data_) + " --rows 3-2 2>/dev/null"), 2);
  EXPECT_EQ(Cli("history " + ShellQuote(dir_.File("none.dbf")) + " 2>/dev/null"), 1);
}

TEST_F(CliRecords, PollRecordsTheSampleWithEachRow) {
  std::string output;
  // The sample has a space and Cyrillic letters: it must pass the shell as one argument and come
  // back from the journal unchanged.
  ASSERT_EQ(Cli("poll --port DEMO --count 1 --sample " + ShellQuote("Проба 7") + " " +
                    ShellQuote(data_),
                &output),
            0)
      << output;
  const std::vector<JournalDetails> entries = test::JournalEntries(data_);
  std::vector<std::string> events;
  for (const JournalDetails& entry : entries) events.push_back(entry["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"created", "opened", "polling_started", "row",
                                              "polling_stopped", "closed"}));
  EXPECT_EQ(entries[3]["sample"], "Проба 7");
  EXPECT_EQ(entries[3]["source"], "poll");
  EXPECT_EQ(entries[2]["port"], "DEMO");
  EXPECT_EQ(Cli("verify " + ShellQuote(data_)), 0);
}

}  // namespace
}  // namespace ionlog
