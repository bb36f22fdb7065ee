// SPDX-License-Identifier: GPL-3.0-or-later
// Power cuts after each write of the table's work (rows appended as a poll and
// a notebook download store them, a remark edited, the table cleared, Save as
// and a file replaced through ReplaceFileWith), as the file seam's power-loss
// mode leaves the disk: what was synced, and the size reached with zeros
// after it. After each cut the reopen keeps every row that was there before
// and every row whose storing was reported done, shows no row that was never
// stored, and a file replaced is either as it was or complete.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr int kRowsBefore = 3;
constexpr std::size_t kHeader = 449;
constexpr std::size_t kRecord = 408;

// The bytes of record n (from 1) of a measurement file.
std::string Record(const std::string& bytes, int n) {
  return bytes.substr(kHeader + (n - 1) * kRecord, kRecord);
}

class PowerLoss : public ::testing::TestWithParam<bool> {
 protected:
  PowerLoss() {
    test::MakeMeasurementFile(path_, kRowsBefore);
    before_ = ReadBytes(path_);
  }

  // Runs work with the power cut after its 1st, 2nd, ... write, until a run
  // ends before the cut; check(done) looks at the data file after the restart,
  // done telling whether work had returned before the cut.
  void CutAfterEachWrite(const std::function<void(MeasurementTable&)>& work,
                         const std::function<void(bool done)>& check) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("power cut after write " + std::to_string(n));
      ASSERT_LT(n, 200) << "never got through";
      WriteBytes(path_, before_);
      ::unlink(copy_.c_str());
      WriteBytes(copy_, "the copy's earlier contents");
      RecordForPowerLoss();
      CutPowerAfterNthWrite(n);
      bool done = false;
      {
        MeasurementTable table;
        try {
          table.Open(path_);
          work(table);
          table.Close();
          done = !PowerCutHappened();
        } catch (const std::exception&) {
          // What the program says after the cut nobody sees.
        }
      }
      const bool cut = PowerCutHappened();
      RestoreAfterPowerCut(GetParam());
      check(done);
      if (!cut) return;
    }
  }

  // The rows the reopened file holds: whole, none made up (each is a row
  // stored, numbered on from the rows before), the header counting them; at
  // least the rows before and, when done, every row stored.
  std::string Reopened(int rows_stored, bool done) {
    MeasurementTable table;
    table.Open(path_);
    const std::int64_t records = table.RecordCount();
    table.Close();
    const std::string bytes = ReadBytes(path_);
    EXPECT_GE(records, kRowsBefore);
    EXPECT_LE(records, kRowsBefore + rows_stored);
    if (done) {
      EXPECT_EQ(records, kRowsBefore + rows_stored);
    }
    EXPECT_EQ(bytes.size(), kHeader + records * kRecord + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), records);
    for (int n = 1; n <= records; ++n) {
      const std::string record = Record(bytes, n);
      EXPECT_TRUE(record[0] == ' ' || record[0] == '*') << "record " << n;
      EXPECT_EQ(std::stoi(record.substr(1, 5)), n) << "record " << n;
    }
    return bytes;
  }

  TempDir dir_;
  const std::string path_ = dir_.File("data.dbf");
  const std::string copy_ = dir_.File("copy.dbf");
  std::string before_;
};

TEST_P(PowerLoss, RowsStoredOneByOneAsAPollAndANotebookStoreThem) {
  constexpr int kRows = 6;
  CutAfterEachWrite(
      [](MeasurementTable& table) {
        for (int i = 0; i < kRows; ++i) {
          AppendMeasurement(table, test::SampleMeasurement(kRowsBefore + i));
        }
      },
      [&](bool done) {
        const std::string bytes = Reopened(kRows, done);
        for (int n = 1; n <= kRowsBefore; ++n) EXPECT_EQ(Record(bytes, n), Record(before_, n));
      });
}

TEST_P(PowerLoss, ARemarkEditedIsOldOrNewAndNothingElseChanges) {
  std::string edited;
  CutAfterEachWrite(
      [](MeasurementTable& table) {
        table.MoveToRow(1);
        table.Edit();
        table.SetField("NOTE", "sediment");
        table.Post();
      },
      [&](bool done) {
        const std::string bytes = Reopened(0, done);
        for (int n : {1, 3}) EXPECT_EQ(Record(bytes, n), Record(before_, n));
        const std::string note = Record(bytes, 2).substr(kRecord - 255);
        EXPECT_TRUE(note == Record(before_, 2).substr(kRecord - 255) ||
                    note.starts_with("sediment "))
            << note;
        if (done) {
          EXPECT_TRUE(note.starts_with("sediment "));
        }
      });
}

TEST_P(PowerLoss, AClearedTableHasEachRowWholeLiveOrDeleted) {
  CutAfterEachWrite([](MeasurementTable& table) { table.DeleteAll(); },
                    [&](bool done) {
                      const std::string bytes = Reopened(0, done);
                      for (int n = 1; n <= kRowsBefore; ++n) {
                        const std::string record = Record(bytes, n);
                        EXPECT_EQ(record.substr(1), Record(before_, n).substr(1));
                        if (done) {
                          EXPECT_EQ(record[0], '*');
                        }
                      }
                    });
}

TEST_P(PowerLoss, ACopyOrAReplacedFileIsAsItWasOrComplete) {
  CutAfterEachWrite([&](MeasurementTable& table) { table.CopyLiveRowsTo(copy_); },
                    [&](bool done) {
                      Reopened(0, false);
                      const std::string copy = ReadBytes(copy_);
                      if (done || copy != "the copy's earlier contents") {
                        EXPECT_EQ(copy.size(), kHeader + kRowsBefore * kRecord + 1);
                        EXPECT_EQ(copy.substr(kHeader), before_.substr(kHeader));
                      }
                    });
  CutAfterEachWrite(
      [&](MeasurementTable&) { ReplaceFileWith(copy_, "[Settings]\r\nA=1\r\n"); },
      [&](bool done) {
        const std::string copy = ReadBytes(copy_);
        if (done) {
          EXPECT_EQ(copy, "[Settings]\r\nA=1\r\n");
        } else {
          EXPECT_TRUE(copy == "the copy's earlier contents" || copy == "[Settings]\r\nA=1\r\n")
              << copy;
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Disk, PowerLoss, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "SizeKeptZerosAfter" : "UnsyncedWritesDropped";
});

}  // namespace
}  // namespace ionlog
