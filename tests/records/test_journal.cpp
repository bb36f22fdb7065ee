// SPDX-License-Identifier: GPL-3.0-or-later
// The journal beside a data file: what it records, its hash chain, and
// checking a data file against it after tampering of either file.
#include <gtest/gtest.h>

#include <regex>

#include "records/journal_check.h"
#include "records/sha256.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "support/files.h"
#include "support/measurements.h"
#include "testlib_records.h"

namespace ionlog {
namespace {

using test::JournalEntries;
using test::JournalLines;
using test::TempDir;

// The tests make data files in temporary directories, act on the table or alter the files from
// outside, then read the journal or let CheckJournal judge the pair. MakeJournaledFile with five
// rows gives ten entries: created, opened, rows 1 to 5, a remark on record 2, the deletion of
// record 3, closed. Record r is thus stored by entry r + 2, at index r + 1, and the expected
// messages rest on that. Tests that write through a journaled table attach the TableJournal before
// opening the file and leave the block before reading, so that the closing entry is there.
TEST(Journal, RecordsEachEventChainedWithTimesWhoAndWhere) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 5);
  const std::vector<std::string> lines = JournalLines(path);
  const std::vector<JournalDetails> entries = JournalEntries(path);
  std::vector<std::string> events;
  for (const JournalDetails& entry : entries) events.push_back(entry["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"created", "opened", "row", "row", "row", "row",
                                              "row", "remark", "deleted", "closed"}));
  std::string previous = kNoPreviousEntry;
  const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  const std::regex local(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
  // Numbers run from 1, and each entry carries the hash of the line before it as that line stands
  // in the file. The hash is therefore taken of lines[i], not of the decoded entry.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]["seq"], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(entries[i]["prev"], previous);
    EXPECT_TRUE(std::regex_match(entries[i]["utc"].get<std::string>(), utc)) << lines[i];
    EXPECT_TRUE(std::regex_match(entries[i]["local"].get<std::string>(), local)) << lines[i];
    previous = HexOf(Sha256Of(lines[i]));
  }
  EXPECT_EQ(entries[0]["id"].get<std::string>().size(), 36u);
  EXPECT_FALSE(entries[1]["user"].get<std::string>().empty());
  EXPECT_FALSE(entries[1]["host"].get<std::string>().empty());
  EXPECT_EQ(entries[1]["program"], "ionlog-test");
  const JournalDetails& row = entries[3];
  EXPECT_EQ(row["record"], 2);
  EXPECT_EQ(row["n"], 2);
  EXPECT_EQ(row["source"], "poll");
  EXPECT_EQ(row["sample"], "S-1");
  const JournalDetails& remark = entries[7];
  EXPECT_EQ(remark["record"], 2);
  EXPECT_EQ(remark["reason"], "typo");
  EXPECT_EQ(remark["changes"][0]["field"], "NOTE");
  EXPECT_EQ(remark["changes"][0]["old"], "");
  EXPECT_EQ(remark["changes"][0]["new"], "checked");
  // The remark names the hash that the row entry gave for record 2, which ties the change to the
  // exact bytes it replaced.
  EXPECT_EQ(remark["before"], row["sha256"]);
  EXPECT_EQ(entries[8]["record"], 3);
  EXPECT_EQ(entries[8]["reason"], "bubble in the cell");
  const JournalCheck check = CheckJournal(path);
  EXPECT_TRUE(check.intact) << check.discrepancy;
  EXPECT_EQ(check.entries, 10);
}

TEST(Journal, ClearingAndReopeningAreRecordedAndTheFileStaysIntact) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 4);
  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    journal.SetReason("wrong sample");
    table.DeleteAll();
    EXPECT_EQ(journal.TakeFinding(), "");
  }
  const std::vector<JournalDetails> entries = JournalEntries(path);
  // The last entry is the one written when the block closed the table, so the clearing stands just
  // before it.
  const JournalDetails& cleared = entries[entries.size() - 2];
  EXPECT_EQ(cleared["event"], "cleared");
  // Three, not four: record 3 was already deleted when the file was made, and a clear counts only
  // the rows it marks itself.
  EXPECT_EQ(cleared["rows"], 3);
  EXPECT_EQ(cleared["reason"], "wrong sample");
  EXPECT_TRUE(CheckJournal(path).intact) << CheckJournal(path).discrepancy;
}

TEST(Journal, AnUndoneClearLeavesTheRowsItMarkedLiveAndTheFileIntact) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 4);  // row 3 deleted before
  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    // What DeleteAll returns goes straight to Restore, which must bring back those three rows and
    // leave record 3 deleted.
    table.Restore(table.DeleteAll());
    EXPECT_EQ(table.LiveCount(), 3);
    EXPECT_EQ(journal.TakeFinding(), "");
  }
  const std::vector<JournalDetails> entries = JournalEntries(path);
  EXPECT_EQ(entries[entries.size() - 2]["event"], "restored");
  EXPECT_EQ(entries[entries.size() - 2]["rows"], 3);
  EXPECT_TRUE(CheckJournal(path).intact) << CheckJournal(path).discrepancy;
  // The restored entry must not cancel the earlier deletion of record 3, so marking that record
  // live from outside has to be found.
  test::PutFlagInFile(path, 3, ' ');  // the row deleted before the clear stays deleted
  EXPECT_FALSE(CheckJournal(path).intact);
}

// The tampering gets the journal's lines and may change, drop or move them. The message is looked
// for as a part of the discrepancy, so the text around it may differ.
struct ChainCase {
  const char* name;
  void (*tamper)(std::vector<std::string>& lines);
  const char* message;
};

TEST(Journal, AnEntryChangedRemovedOrMovedBreaksTheChain) {
  const ChainCase cases[] = {
      {"edited", [](std::vector<std::string>& l) { l[4].replace(l[4].find("\"n\":3"), 5, "\"n\":9"); },
       "the chain breaks at entry 6"},
      {"removed", [](std::vector<std::string>& l) { l.erase(l.begin() + 3); },
       "journal line 4 is entry 5 where entry 4 was expected"},
      {"reordered", [](std::vector<std::string>& l) { std::swap(l[3], l[4]); },
       "journal line 4 is entry 5 where entry 4 was expected"},
      {"renumbered after a removal",
       [](std::vector<std::string>& l) {
         // Index 3 is entry 4. After the renumbering there is no gap left, but the new entry 4
         // still carries the hash of the removed line instead of that of entry 3, so the chain
         // gives it away.
         l.erase(l.begin() + 3);
         for (std::size_t i = 3; i < l.size(); ++i) {
           JournalDetails entry = JournalDetails::parse(l[i]);
           entry["s"] = static_cast<std::int64_t>(i + 1);
           l[i] = entry.dump();
         }
       },
       "the chain breaks at entry 4"},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("rows.dbf");
    test::MakeJournaledFile(path, 5);
    std::vector<std::string> lines = JournalLines(path);
    c.tamper(lines);
    test::WriteJournalLines(path, lines);
    const JournalCheck check = CheckJournal(path);
    EXPECT_FALSE(check.intact);
    EXPECT_NE(check.discrepancy.find(c.message), std::string::npos) << check.discrepancy;
  }
}

// Here the tampering gets the path of the data file and leaves the journal whole. A plain function
// such as test::DropLastRecord fits the pointer as well as a lambda without captures.
struct FileCase {
  const char* name;
  void (*tamper)(const std::string& path);
  const char* message;
};

TEST(Journal, ADataFileChangedOutsideIsFoundAndNamed) {
  // How closely a message points depends on what the journal holds. N and a remarked NOTE are kept
  // as values, so field and entry are named. The other fields are covered by the hash of the
  // record's bytes, so the message stops at the record; the NOTE of record 1, which never had a
  // remark, is of this kind too.
  const FileCase cases[] = {
      {"N", [](const std::string& p) { test::PutFieldInFile(p, 4, "N", "7"); },
       "record 4, field N: the journal says 4 (entry 6), the file holds 7"},
      {"NOTE after a remark",
       [](const std::string& p) { test::PutFieldInFile(p, 2, "NOTE", "fine"); },
       "record 2, field NOTE: the journal says \"checked\" (entry 8), the file holds \"fine\""},
      {"NOTE", [](const std::string& p) { test::PutFieldInFile(p, 1, "NOTE", "x"); },
       "record 1: its bytes are not those the journal recorded (entry 3)"},
      {"NDEV", [](const std::string& p) { test::PutFieldInFile(p, 5, "NDEV", "1"); }, "record 5: its bytes"},
      {"MODE", [](const std::string& p) { test::PutFieldInFile(p, 5, "MODE", "9"); }, "record 5: its bytes"},
      {"CHAN", [](const std::string& p) { test::PutFieldInFile(p, 5, "CHAN", "4"); }, "record 5: its bytes"},
      {"UNIT", [](const std::string& p) { test::PutFieldInFile(p, 5, "UNIT", "mV"); }, "record 5: its bytes"},
      {"ION", [](const std::string& p) { test::PutFieldInFile(p, 5, "ION", "Na"); }, "record 5: its bytes"},
      {"VALUE", [](const std::string& p) { test::PutFieldInFile(p, 5, "VALUE", "5,26"); },
       "record 5: its bytes"},
      {"T", [](const std::string& p) { test::PutFieldInFile(p, 5, "T", "30"); }, "record 5: its bytes"},
      {"DEV_TIME", [](const std::string& p) { test::PutFieldInFile(p, 5, "DEV_TIME", "01:02:03"); },
       "record 5: its bytes"},
      {"DEV_DATE", [](const std::string& p) { test::PutFieldInFile(p, 5, "DEV_DATE", "01.01.01"); },
       "record 5: its bytes"},
      {"TIME", [](const std::string& p) { test::PutFieldInFile(p, 5, "TIME", "01:02:03"); },
       "record 5: its bytes"},
      {"DATE", [](const std::string& p) { test::PutFieldInFile(p, 5, "DATE", "01.01.01"); },
       "record 5: its bytes"},
      {"undeleted", [](const std::string& p) { test::PutFlagInFile(p, 3, ' '); },
       "record 3 is live in the file, but the journal records its deletion (entry 9)"},
      {"deleted", [](const std::string& p) { test::PutFlagInFile(p, 4, '*'); },
       "record 4 is marked deleted in the file, but the journal records no deletion"},
      {"appended", test::AppendCopyOfLastRecord,
       "records 6-6 are in the file but not in the journal"},
      {"removed", test::DropLastRecord,
       "the file holds 4 records, the journal 5: records 5-5 were removed"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("rows.dbf");
    test::MakeJournaledFile(path, 5);
    c.tamper(path);
    const JournalCheck check = CheckJournal(path);
    EXPECT_FALSE(check.intact);
    EXPECT_NE(check.discrepancy.find(c.message), std::string::npos) << check.discrepancy;
  }
}

TEST(Journal, ATornLastLineIsCutAtTheNextOpen) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 2);
  const std::string whole = test::ReadBytes(JournalPathOf(path));
  // The piece has no line end and is no complete entry. The check below must pass over it even
  // before the file is opened again.
  test::WriteBytes(JournalPathOf(path), whole + "{\"seq\":7,\"utc\":\"2026-");
  EXPECT_TRUE(CheckJournal(path).intact);  // what a crash leaves
  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    EXPECT_EQ(journal.TakeFinding(), "");
  }
  const std::string after = test::ReadBytes(JournalPathOf(path));
  EXPECT_EQ(after.substr(0, whole.size()), whole);
  // This text would appear if the next entry were written right behind the torn piece instead of
  // in its place.
  EXPECT_EQ(after.find("2026-{"), std::string::npos);
  EXPECT_TRUE(CheckJournal(path).intact) << CheckJournal(path).discrepancy;
}

TEST(Journal, AFileWithoutAJournalJoinsWithItsRowsAsTheyAre) {
  TempDir dir;
  const std::string path = dir.File("older.dbf");
  {
    // No TableJournal is attached in this block, so the rows and the remark are stored with no
    // journal beside the file.
    MeasurementTable table;
    CreateDataFile(table, path);
    for (int i = 1; i <= 4; ++i) AppendMeasurement(table, test::SampleMeasurement(i));
    table.SetRowField(1, "NOTE", "old remark");
  }
  EXPECT_FALSE(CheckJournal(path).journal_found);
  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    // Rows count from 0 here and records from 1, so this is record 3. Its NOTE is now in the
    // journal as a value, and a later change to it is reported by field; record 2 is known only as
    // one of the joined records 1-4.
    table.SetRowField(2, "NOTE", "new remark");
  }
  const std::vector<JournalDetails> entries = JournalEntries(path);
  EXPECT_EQ(entries[0]["event"], "joined");
  EXPECT_EQ(entries[0]["rows"], 4);
  EXPECT_TRUE(CheckJournal(path).intact) << CheckJournal(path).discrepancy;
  // A joined row changed outside afterwards, one the journal has seen stored
  // anew and one it has not.
  for (const auto& [record, message] :
       std::vector<std::pair<int, std::string>>{{2, "records 1-4 are not the rows the journal took"},
                                                {3, "record 3, field NOTE"}}) {
    // The journal's path is derived from that of the data file, so both are copied together.
    // Working on a copy leaves the original pair unaltered for the next pass.
    TempDir copy_dir;
    const std::string copy = copy_dir.File("older.dbf");
    test::WriteBytes(copy, test::ReadBytes(path));
    test::WriteBytes(JournalPathOf(copy), test::ReadBytes(JournalPathOf(path)));
    test::PutFieldInFile(copy, record, "NOTE", "tampered");
    const JournalCheck check = CheckJournal(copy);
    EXPECT_FALSE(check.intact);
    EXPECT_NE(check.discrepancy.find(message), std::string::npos) << check.discrepancy;
  }
}

TEST(Journal, SaveAsContinuesTheChainInTheCopy) {
  TempDir dir;
  const std::string source = dir.File("source.dbf");
  const std::string copy = dir.File("copy.dbf");
  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    CreateDataFile(table, source);
    for (int i = 1; i <= 3; ++i) AppendMeasurement(table, test::SampleMeasurement(i));
    journal.SetSaveAsTarget(copy);
    SaveCopyAsCurrent(table, copy);
    journal.SetSaveAsTarget("");
    // The copy is the current file by now, so this row is the copy's alone: its "copied" entry
    // counts three rows, and the source's journal ends with "saved_as" and the closing entry.
    AppendMeasurement(table, test::SampleMeasurement(4));
  }
  const std::vector<std::string> source_lines = JournalLines(source);
  const std::vector<JournalDetails> source_entries = JournalEntries(source);
  const JournalDetails& saved = source_entries[source_entries.size() - 2];
  EXPECT_EQ(saved["event"], "saved_as");
  EXPECT_EQ(saved["target"], copy);
  const std::vector<JournalDetails> copy_entries = JournalEntries(copy);
  EXPECT_EQ(copy_entries[0]["event"], "copied");
  EXPECT_EQ(copy_entries[0]["from"], source);
  EXPECT_EQ(copy_entries[0]["id"], saved["copy_id"]);
  // Line size() - 2 is the "saved_as" line itself. Its hash in the copy's first entry joins the
  // copy's chain to the source's.
  EXPECT_EQ(copy_entries[0]["from_last"], HexOf(Sha256Of(source_lines[source_lines.size() - 2])));
  EXPECT_EQ(copy_entries[0]["rows"], 3);
  EXPECT_EQ(copy_entries[0]["from_id"], source_entries[0]["id"]);
  EXPECT_NE(test::ReadBytes(copy + ".central").find(saved["copy_id"].get<std::string>()),
            std::string::npos);
  EXPECT_TRUE(CheckJournal(source).intact) << CheckJournal(source).discrepancy;
  EXPECT_TRUE(CheckJournal(copy).intact) << CheckJournal(copy).discrepancy;
}

TEST(Journal, AMismatchFoundAtOpenIsToldOnceAndRecorded) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 5);
  test::PutFieldInFile(path, 5, "VALUE", "9,99");
  // The altered value is not put back, so the second open meets the same mismatch. Each pass has a
  // new table and journal, so the second one's silence cannot come from TakeFinding having emptied
  // the object.
  for (int open = 0; open < 2; ++open) {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    const std::string finding = journal.TakeFinding();
    if (open == 0) {
      EXPECT_NE(finding.find("record 5: its bytes"), std::string::npos) << finding;
    } else {
      EXPECT_EQ(finding, "");
    }
  }
  const JournalCheck check = CheckJournal(path);
  EXPECT_FALSE(check.intact);
  // Once recorded, the discrepancy is part of the journal's history: the check points to that
  // record and repeats the finding in it.
  EXPECT_NE(check.discrepancy.find("records a discrepancy found on"), std::string::npos)
      << check.discrepancy;
  EXPECT_NE(check.discrepancy.find("record 5: its bytes"), std::string::npos);
}

TEST(Journal, ReadOnlyOpensWriteNoJournal) {
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  test::MakeJournaledFile(path, 2);
  const std::string before = test::ReadBytes(JournalPathOf(path));
  MeasurementTable table;
  TableJournal journal(table, "ionlog-test");
  table.Open(path, OpenMode::kReadOnly);
  // Closing before the comparison makes it cover the closing as well as the opening: neither may
  // add an entry.
  table.Close();
  EXPECT_EQ(test::ReadBytes(JournalPathOf(path)), before);
}

}  // namespace
}  // namespace ionlog
