// SPDX-License-Identifier: GPL-3.0-or-later
// The journal is synced in the rows' own sync pass, before them. Rows stored
// while a pass is under way can still reach the disk before their entries;
// whenever the power goes, the next open takes those and the file and its
// journal agree.
#include <gtest/gtest.h>

#include <filesystem>

#include "records/journal_check.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "storage/file_io.h"
#include "storage/table_file.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/measurements.h"
#include "testlib_records.h"

namespace ionlog {
namespace {

using test::TempDir;

// The row entries of path's journal; none when the journal is gone (its name
// never reached the disk).
std::int64_t RowEntries(const std::string& path) {
  std::int64_t rows = 0;
  if (!std::filesystem::exists(JournalPathOf(path))) return 0;
  for (const JournalDetails& entry : test::JournalEntries(path)) rows += entry["event"] == "row";
  return rows;
}

TEST(JournalSync, WhereverThePowerGoesTheFileAndItsJournalAgreeOnReopening) {
  constexpr int kRows = 3;
  TempDir dir;
  const std::string path = dir.File("rows.dbf");
  for (int n = 1;; ++n) {
    SCOPED_TRACE("power cut after write " + std::to_string(n));
    ASSERT_LT(n, 200) << "never got through";
    std::remove(JournalPathOf(path).c_str());
    CreateTableFile(path, MeasurementFieldDefinitions(), 3)->Close();
    RecordForPowerLoss();
    CutPowerAfterNthWrite(n);
    try {
      MeasurementTable table;
      TableJournal journal(table, "ionlog-test");
      table.Open(path);
      for (int i = 1; i <= kRows; ++i) AppendMeasurement(table, test::SampleMeasurement(i));
      // The background pass writes the rows' entries; it is waited for.
      EXPECT_TRUE(test::Eventually(
          [&] { return PowerCutHappened() || RowEntries(path) == kRows; }));
      table.Close();
    } catch (const std::exception&) {
      // What the program says after the cut nobody sees.
    }
    const bool cut = PowerCutHappened();
    RestoreAfterPowerCut(false);
    const std::int64_t rows = OpenTableFile(path, OpenMode::kReadOnly)->CountRecords();
    if (!cut) {
      EXPECT_EQ(rows, kRows);
      EXPECT_EQ(RowEntries(path), kRows);
      EXPECT_TRUE(CheckJournal(path).intact) << CheckJournal(path).discrepancy;
      return;
    }
    {
      MeasurementTable table;
      TableJournal journal(table, "ionlog-test");
      table.Open(path);
      EXPECT_EQ(journal.TakeFinding(), "");
    }
    EXPECT_TRUE(CheckJournal(path).intact) << CheckJournal(path).discrepancy;
  }
}

}  // namespace
}  // namespace ionlog
