// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the document to its file: replaced without a question and only once
// complete, the exact text also when it goes out in many pieces, the failures
// the user must hear about, and never over its own data file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/grid_column.h"
#include "export/spreadsheet_file.h"
#include "export/spreadsheet_text.h"
#include "storage/file_io.h"
#include "support/export_fixtures.h"

namespace ionlog {
namespace {

class SpreadsheetFile : public ::testing::Test {
 protected:
  SpreadsheetText Document(int rows) {
    std::vector<MeasurementRecord> records;
    for (int i = 0; i < rows; ++i)
      records.push_back(test::Measurement(i, "проба & <" + std::to_string(i)));
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
    return BuildSpreadsheetText(DefaultGridColumns(), table_);
  }

  std::string ErrorOf(const std::string& path, const SpreadsheetText& text) {
    try {
      WriteSpreadsheetFile(path, text, table_);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
};

TEST_F(SpreadsheetFile, ReplacesAnExistingFileWithTheWholeText) {
  // Enough rows for the text to go out in several pieces.
  const SpreadsheetText document = Document(3000);
  ASSERT_GT(document.size(), 3u << 20);
  const std::string path = dir_.File("report.xls");
  test::WriteBytes(path, std::string(5000, 'o'));
  WriteSpreadsheetFile(path, document, table_);
  EXPECT_EQ(test::ReadBytes(path), document.Text());
  EXPECT_EQ(test::XmllintErrors(path), "");
}

TEST_F(SpreadsheetFile, UnableToCreate) {
  const SpreadsheetText document = Document(1);
  const std::string missing = dir_.File("gone/report.xls");
  EXPECT_EQ(ErrorOf(missing, document),
            "Unable to create file \"" + missing + "\"\nNo such file or directory");
  EXPECT_FALSE(test::Exists(missing));

  // Also for root, who could write it.
  const std::string read_only = dir_.File("locked.xls");
  test::WriteBytes(read_only, "old");
  ::chmod(read_only.c_str(), 0444);
  EXPECT_EQ(ErrorOf(read_only, document),
            "Unable to create file \"" + read_only + "\"\nPermission denied\nThe file \"" +
                read_only + "\" was kept as it was.");
  EXPECT_EQ(test::ReadBytes(read_only), "old");
}

TEST_F(SpreadsheetFile, AFullDiskIsReported) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(ErrorOf("/dev/full", Document(3)),
            "Error while writing occurred. (Disk full?)\nNo space left on device");
}

// A write that fails at any point leaves the earlier export as it was and no
// temporary file behind.
TEST_F(SpreadsheetFile, AFailedWriteKeepsTheEarlierFile) {
  const SpreadsheetText document = Document(3000);
  const std::string path = dir_.File("report.xls");
  test::WriteBytes(path, "earlier export");
  for (int n : {1, 2, 4}) {
    SCOPED_TRACE(n);
    FailNthWrite(n);
    EXPECT_EQ(ErrorOf(path, document),
              "Error while writing occurred. (Disk full?)\nNo space left on device\nThe file \"" +
                  path + "\" was kept as it was.");
    EXPECT_TRUE(WriteFailureHappened());
    FailNthWrite(0);
    EXPECT_EQ(test::ReadBytes(path), "earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
  }
}

// A power cut after any write of an export (the file seam's power-loss mode:
// what was not synced is lost, the size reached kept with zeros) leaves the
// earlier export or the whole new one, never a part, and no other file.
TEST_F(SpreadsheetFile, APowerCutLeavesTheEarlierExportOrTheWholeNewOne) {
  const SpreadsheetText document = Document(3000);
  const std::string path = dir_.File("report.xls");
  for (const bool size_kept : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("power cut after write " + std::to_string(n) + (size_kept ? ", size kept" : ""));
      ASSERT_LT(n, 100) << "never got through";
      test::WriteBytes(path, "earlier export");
      RecordForPowerLoss();
      CutPowerAfterNthWrite(n);
      EXPECT_EQ(ErrorOf(path, document), "");  // nobody sees an error after the cut
      const bool cut = PowerCutHappened();
      RestoreAfterPowerCut(size_kept);
      const std::string after = test::ReadBytes(path);
      EXPECT_TRUE(after == "earlier export" || after == document.Text()) << after.size();
      if (!cut) {
        EXPECT_EQ(after, document.Text());
        break;
      }
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

// The data file itself, by any name, is refused before anything is written.
TEST_F(SpreadsheetFile, TheSourceDataFileIsRefused) {
  const SpreadsheetText document = Document(2);
  const std::string data = dir_.File("data.dbf");
  std::filesystem::create_hard_link(data, dir_.File("hard.xls"));
  std::filesystem::create_symlink(data, dir_.File("link.xls"));
  const std::string before = test::ReadBytes(data);
  for (const std::string& path : {data, dir_.File("hard.xls"), dir_.File("link.xls")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ErrorOf(path, document), "Unable to create file \"" + path + "\"");
    EXPECT_EQ(test::ReadBytes(data), before);
  }
}

}  // namespace
}  // namespace ionlog
