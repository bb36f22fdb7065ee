// SPDX-License-Identifier: GPL-3.0-or-later
// Every write of an operation made to fail in turn (1st, 2nd, 3rd, ...): the
// operation reports the failure and the files are as they were before it. And
// failing syncs: in the background while rows are stored, and of the folder
// of a new file.
#include <gtest/gtest.h>

#include <functional>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "support/eventually.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::Exists;
using test::ReadBytes;
using test::RecordingDataFileHost;
using test::TempDir;
using test::WriteBytes;

constexpr char kWriteError[] = "Error while writing occurred. (Disk full?)";
// A sync that failed, with the system's reason.
const std::string kSyncError =
    std::string(kWriteError) + "\nSyncing the file to the disk failed: Input/output error";

// Runs attempt with the 1st, 2nd, ... write failing until it gets through
// without a failure; check(failed) looks at what is left after each run.
void FailEachWriteInTurn(const std::function<void()>& prepare, const std::function<void()>& attempt,
                         const std::function<void(bool failed)>& check) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    ASSERT_LT(n, 50) << "never got through";
    prepare();
    FailNthWrite(n);
    bool thrown = false;
    try {
      attempt();
    } catch (const TableWriteError& e) {
      thrown = true;
      // The system's reason for the failed write on the next line.
      EXPECT_TRUE(std::string(e.what()).starts_with(std::string(kWriteError) + "\n")) << e.what();
    }
    bool failed = WriteFailureHappened();
    FailNthWrite(0);
    EXPECT_EQ(thrown, failed);
    check(failed);
    if (!failed) return;
  }
}

// The records part of a table file (the header's date may be new).
std::string Records(const std::string& bytes) { return bytes.substr(32); }

class WriteFailuresTest : public ::testing::Test {
 protected:
  WriteFailuresTest() {
    host_.program_folder = dir_.path();
    test::MakeMeasurementFile(template_path_, 3);
    template_ = ReadBytes(template_path_);
  }
  ~WriteFailuresTest() override {
    FailNthWrite(0);
    FailNthSync(0);
  }

  TempDir dir_;
  std::string template_path_ = dir_.File("template.dbf");
  std::string template_;
  std::string path_ = dir_.File("data.dbf");
  RecordingDataFileHost host_;
  MeasurementTable table_;
};

TEST_F(WriteFailuresTest, AppendKeepsTheRecordCountAndTheFile) {
  FailEachWriteInTurn(
      [&] {
        table_.Close();
        WriteBytes(path_, template_);
        table_.Open(path_);
      },
      [&] { AppendMeasurement(table_, test::SampleMeasurement(3)); },
      [&](bool failed) {
        EXPECT_FALSE(table_.Editing());
        EXPECT_EQ(table_.RecordCount(), failed ? 3 : 4);
        EXPECT_EQ(table_.LiveCount(), failed ? 3 : 4);
        table_.Close();
        std::string bytes = ReadBytes(path_);
        if (failed) {
          EXPECT_EQ(Records(bytes), Records(template_));
          EXPECT_EQ(bytes[4], 3);
        }
        // Whatever happened, the table takes the next row.
        table_.Open(path_);
        AppendMeasurement(table_, test::SampleMeasurement(4));
        table_.Last();
        EXPECT_EQ(table_.FieldText("N"), failed ? "4" : "5");
        table_.Close();
        EXPECT_EQ(test::FileSize(path_), 449 + 408 * (failed ? 4 : 5) + 1);
      });
}

TEST_F(WriteFailuresTest, EditAndDeleteLeaveTheRecordAsItWas) {
  auto prepare = [&] {
    table_.Close();
    WriteBytes(path_, template_);
    table_.Open(path_);
  };
  auto check = [&](bool failed) {
    table_.Close();
    if (failed) {
      EXPECT_EQ(Records(ReadBytes(path_)), Records(template_));
    }
  };
  FailEachWriteInTurn(
      prepare,
      [&] {
        table_.MoveToRow(1);
        table_.Edit();
        table_.SetField("NOTE", std::string(200, 'x'));
        table_.Post();
      },
      check);
  FailEachWriteInTurn(
      prepare,
      [&] {
        table_.MoveToRow(1);
        table_.Delete();
      },
      [&](bool failed) {
        EXPECT_EQ(table_.LiveCount(), failed ? 3 : 2);
        check(failed);
      });
}

// New over an existing file replaces it only with the complete empty table
// (a failure before leaves the file as it was, one in the open after it the
// empty table); a new name that fails is not left.
TEST_F(WriteFailuresTest, NewDataFileKeepsTheFileItReplacesAndRemovesWhatItCreated) {
  FailEachWriteInTurn(
      [&] {
        table_.Close();
        WriteBytes(path_, template_);
        host_.titles.clear();
      },
      [&] { NewDataFile(table_, host_, path_); },
      [&](bool failed) {
        EXPECT_EQ(table_.IsOpen(), !failed);
        EXPECT_EQ(host_.titles.empty(), failed);
        const std::string after = ReadBytes(path_);
        if (!failed || after.size() == 449 + 1) {
          EXPECT_EQ(after.size(), 449u + 1u);
          EXPECT_EQ(after.back(), '\x1A');
        } else {
          EXPECT_EQ(after, template_);
        }
      });
  const std::string fresh = dir_.File("fresh.dbf");
  FailEachWriteInTurn(
      [&] {
        table_.Close();
        ::unlink(fresh.c_str());
      },
      [&] { NewDataFile(table_, host_, fresh); }, [&](bool failed) {
        EXPECT_EQ(Exists(fresh), !failed);
      });
}

TEST_F(WriteFailuresTest, OpenWithRepairsFailsCleanly) {
  std::string wrong_count = template_;
  wrong_count[4] = 1;
  FailEachWriteInTurn(
      [&] {
        table_.Close();
        WriteBytes(path_, wrong_count);
        host_.titles.clear();
        host_.db = "previous";
      },
      [&] { OpenDataFile(table_, host_, path_); },
      [&](bool failed) {
        EXPECT_EQ(table_.IsOpen(), !failed);
        EXPECT_EQ(host_.db, failed ? "previous" : path_);
        EXPECT_EQ(host_.titles.empty(), failed);
        table_.Close();
        EXPECT_EQ(Records(ReadBytes(path_)).substr(417), Records(template_).substr(417));
        table_.Open(path_);
        EXPECT_EQ(table_.RecordCount(), 3);
      });
}

TEST_F(WriteFailuresTest, SaveCopyLeavesTheCurrentFileOpenAndNoTornCopy) {
  std::string copy = dir_.File("copy.dbf");
  FailEachWriteInTurn(
      [&] {
        table_.Close();
        WriteBytes(path_, template_);
        OpenDataFile(table_, host_, path_);
        host_.titles.clear();
      },
      [&] { SaveTableCopy(table_, host_, copy); },
      [&](bool failed) {
        // A copy is complete or not there at all.
        if (Exists(copy)) {
          MeasurementTable reader;
          reader.Open(copy, OpenMode::kReadOnly);
          EXPECT_EQ(reader.RecordCount(), 3);
        }
        EXPECT_TRUE(Exists(copy) || failed);
        EXPECT_EQ(table_.Path(), failed ? path_ : copy);
        EXPECT_EQ(host_.db, failed ? path_ : copy);
        EXPECT_EQ(host_.titles.empty(), failed);
        EXPECT_EQ(table_.LiveCount(), 3);
        EXPECT_EQ(Records(ReadBytes(path_)), Records(template_));
      });
}

TEST_F(WriteFailuresTest, AFailedBackgroundSyncFailsEveryLaterAppendAndTheClose) {
  WriteBytes(path_, template_);
  table_.Open(path_);
  FailNthSync(1);
  // The next sync in the background fails: the one after the open's repair or
  // the one after a row. The failure counts once that sync has ended (an
  // append never waits for the disk), so rows are stored until then.
  std::int64_t count = 3;
  const bool refused = test::Eventually([&] {
    try {
      AppendMeasurement(table_, test::SampleMeasurement(static_cast<int>(count)));
      ++count;
      return false;
    } catch (const TableWriteError& e) {
      EXPECT_EQ(e.what(), kSyncError);
      return true;
    }
  });
  ASSERT_TRUE(refused);
  EXPECT_TRUE(SyncFailureHappened());
  for (int attempt = 0; attempt < 2; ++attempt) {  // it stays
    try {
      AppendMeasurement(table_, test::SampleMeasurement(9));
      ADD_FAILURE() << "stored after a failed sync";
    } catch (const TableWriteError& e) {
      EXPECT_EQ(e.what(), kSyncError);
    }
    EXPECT_FALSE(table_.Editing());
    EXPECT_EQ(table_.RecordCount(), count);
  }
  try {
    table_.Close();
    ADD_FAILURE() << "closed without a word";
  } catch (const TableWriteError& e) {
    EXPECT_EQ(e.what(), kSyncError);
  }
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(test::FileSize(path_), 449 + 408 * count + 1);
}

TEST_F(WriteFailuresTest, ANewFileWhoseFolderCannotBeSyncedIsNotLeft) {
  const std::string path = dir_.File("new.dbf");
  FailNthSync(1);
  EXPECT_THROW(CreateTableFile(path, MeasurementFieldDefinitions(), 3), TableWriteError);
  EXPECT_TRUE(SyncFailureHappened());
  EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace ionlog
