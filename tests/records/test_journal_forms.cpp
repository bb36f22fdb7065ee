// SPDX-License-Identifier: GPL-3.0-or-later
// Both forms of the journal: one written in the full form (by earlier builds)
// is verified, told in words and continued in the compact form; the local time
// of a compact entry is worked out across a date's end; a row entry out of the
// usual form is checked as any other.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "records/history.h"
#include "records/journal_check.h"
#include "records/journal_entry.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "support/files.h"
#include "support/measurements.h"
#include "testlib_records.h"

namespace ionlog {
namespace {

using test::TempDir;

// The journal of path rewritten in the full form, chained anew.
void RewriteInTheFullForm(const std::string& path) {
  std::vector<std::string> lines;
  std::string previous = kNoPreviousEntry;
  for (JournalDetails entry : test::JournalEntries(path)) {
    entry["prev"] = previous;
    lines.push_back(entry.dump());
    previous = HexOf(Sha256Of(lines.back()));
  }
  test::WriteJournalLines(path, lines);
}

std::vector<std::string> History(const std::string& path) {
  std::vector<std::string> lines;
  ReadHistory(path, [&lines](const HistoryEntry& entry) { lines.push_back(HistoryLine(entry)); });
  return lines;
}

TEST(JournalForms, AJournalInTheFullFormIsVerifiedToldAndContinued) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 5);
  const std::vector<std::string> history = History(path);
  RewriteInTheFullForm(path);
  std::vector<std::string> lines = test::JournalLines(path);
  ASSERT_NE(lines[3].find("\"seq\":4,\"utc\":"), std::string::npos) << lines[3];
  ASSERT_NE(lines[3].find("\"local\":"), std::string::npos) << lines[3];
  JournalCheck check = CheckJournal(path);
  EXPECT_TRUE(check.intact) << check.discrepancy;
  EXPECT_EQ(check.entries, 10);
  EXPECT_EQ(History(path), history);

  const std::string row = lines[4];
  lines[4].replace(lines[4].find("\"n\":3"), 5, "\"n\":9");
  test::WriteJournalLines(path, lines);
  EXPECT_NE(CheckJournal(path).discrepancy.find("the chain breaks at entry 6"), std::string::npos);
  lines[4] = row;
  test::WriteJournalLines(path, lines);

  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    AppendMeasurement(table, test::SampleMeasurement(6));
    EXPECT_EQ(journal.TakeFinding(), "");
  }
  lines = test::JournalLines(path);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[11].rfind("{\"s\":12,\"t\":", 0), 0u) << lines[11];
  check = CheckJournal(path);
  EXPECT_TRUE(check.intact) << check.discrepancy;
  EXPECT_EQ(check.entries, 13);
  EXPECT_NE(History(path)[11].find("row stored  record 6"), std::string::npos) << History(path)[11];
}

// A check reads a row entry in the form the journal writes straight from the
// parser; any other row line as a document. Both must say the same: here the
// row entry of record 4, rewritten and the chain made anew after it.
TEST(JournalForms, ARowEntryOutOfTheUsualFormIsReadAsAnyOther) {
  const std::string other = Base64Of(Sha256Of("another record"));
  const struct {
    const char* name;
    std::function<std::string(const std::string& line)> rewrite;
    const char* discrepancy;  // "" for intact
  } cases[] = {
      {"names in another order",
       [](const std::string& line) {
         JournalDetails entry = JournalDetails::parse(line);
         JournalDetails reordered;
         for (const char* name : {"p", "h", "n", "row", "t", "s"}) reordered[name] = entry[name];
         return reordered.dump();
       },
       ""},
      {"a name of its own", [](const std::string& line) {
         return "{\"x\":[1]," + line.substr(1);
       }, ""},
      {"h twice, the last right", [&other](const std::string& line) {
         return "{\"h\":\"" + other + "\"," + line.substr(1);
       }, ""},
      {"h twice, the last another", [&other](const std::string& line) {
         return line.substr(0, line.size() - 1) + ",\"h\":\"" + other + "\"}";
       }, "record 4: its bytes are not those the journal recorded"},
      {"n as a decimal number", [](const std::string& line) {
         JournalDetails entry = JournalDetails::parse(line);
         entry["n"] = 4.0;
         return entry.dump();
       }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("rows.dbf");
    test::MakeJournaledFile(path, 5);
    std::vector<std::string> lines = test::JournalLines(path);
    std::size_t at = 0;
    while (lines[at].find("\"row\":4,") == std::string::npos) ++at;
    lines[at] = c.rewrite(lines[at]);
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
      JournalDetails entry = JournalDetails::parse(lines[i]);
      entry["p"] = Base64Of(Sha256Of(lines[i - 1]));
      lines[i] = entry.dump();
    }
    test::WriteJournalLines(path, lines);
    const JournalCheck check = CheckJournal(path);
    EXPECT_EQ(check.discrepancy.substr(0, std::strlen(c.discrepancy)), c.discrepancy)
        << check.discrepancy;
    EXPECT_EQ(check.intact, *c.discrepancy == '\0');
  }
}

TEST(JournalForms, TheLocalTimeIsTheUtcTimeAtItsOffset) {
  const struct {
    const char* utc;
    const char* offset;
    const char* local;
  } cases[] = {
      {"2026-12-18T03:28:01.123Z", "+03:00", "2026-12-18T06:28:01.123+03:00"},
      {"2026-12-18T01:28:01.123Z", "-05:30", "2026-12-17T19:58:01.123-05:30"},
      {"2026-12-31T22:00:00.000Z", "+03:00", "2027-01-01T01:00:00.000+03:00"},
      {"2028-02-28T23:59:59.999Z", "+00:01", "2028-02-29T00:00:59.999+00:01"},
      {"2026-12-18T03:28:01.123Z", "03:00", "2026-12-18T03:28:01.123Z"},
      {"2026-13-18T03:28:01.123Z", "+03:00", "2026-13-18T03:28:01.123Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalTimeOf(c.utc, c.offset), c.local) << c.utc << c.offset;
}

}  // namespace
}  // namespace ionlog
