// SPDX-License-Identifier: GPL-3.0-or-later
// Both forms of the journal: one written in the full form (by earlier builds)
// is verified, told in words and continued in the compact form; the local time
// of a compact entry is worked out across a date's end.
#include <gtest/gtest.h>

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
