// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program replaces goes one way (written aside, synced, renamed
// over, folder synced): the copy of Save as, INI.ini, the publishing state and
// the spreadsheet export. Each is run against the faults of that way, and the
// bytes and mode of its target are compared before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "app/ini_file.h"
#include "records/publish_state.h"
#include "export/grid_column.h"
#include "export/spreadsheet_file.h"
#include "storage/file_io.h"
#include "storage/measurement_table.h"
#include "support/export_fixtures.h"
#include "support/files.h"
#include "support/measurements.h"

namespace ionlog {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct Writer {
  const char* name;
  const char* target;  // the file's name in the targets' folder
  // Whether a failure's message says that the earlier file was kept.
  bool says_kept;
  std::function<void(MeasurementTable& source, const std::string& target)> write;
};

const Writer kWriters[] = {
    {"SaveAsCopy", "copy.dbf", true,
     [](MeasurementTable& source, const std::string& target) { source.CopyLiveRowsTo(target); }},
    {"Ini", "INI.ini", false,
     [](MeasurementTable&, const std::string& target) {
       WriteIniFile(target, IniFile::Parse("[Main]\nDB=data.dbf\n"));
     }},
    {"PublishState", "data.dbf.central", false,
     [](MeasurementTable&, const std::string& target) {
       SavePublishState(target.substr(0, target.size() - std::string(".central").size()),
                        PublishState{NewUuid(), 2, {}, {}, {}, 0});
     }},
    {"SpreadsheetExport", "report.xls", true,
     [](MeasurementTable& source, const std::string& target) {
       WriteSpreadsheetFile(target, DefaultGridColumns(), source);
     }},
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class DurableWriteTest : public ::testing::TestWithParam<Writer> {
 protected:
  DurableWriteTest() {
    test::RecordingDataFileHost host;
    test::MakeDataFile(source_, host, source_dir_.File("source.dbf"),
                       {test::Measurement(1), test::Measurement(2), test::Measurement(3)});
    source_.Close();
    // Read only: no background sync of the source counts among the faults.
    source_.Open(source_dir_.File("source.dbf"), OpenMode::kReadOnly);
  }
  ~DurableWriteTest() override {
    FailNthWrite(0);
    FailNthSync(0);
  }

  // The earlier file at the target, mode 0640 (plus extra bits).
  void PutEarlierFile(mode_t extra = 0) {
    WriteBytes(target_, kEarlier);
    ASSERT_EQ(::chmod(target_.c_str(), 0640 | extra), 0);
  }
  // Runs the writer; the failure's message, or empty on success.
  std::string Attempt() {
    try {
      GetParam().write(source_, target_);
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  void ExpectEarlierFileKept(const std::string& message) {
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(ReadBytes(target_), kEarlier);
    EXPECT_EQ(ModeOf(target_), S_IFREG | 0640);
    const std::string kept = "\n" + KeptSentence(target_);
    const bool says_kept = message.size() > kept.size() &&
                           message.compare(message.size() - kept.size(), kept.size(), kept) == 0;
    EXPECT_EQ(says_kept, GetParam().says_kept) << message;
  }
  void ExpectReplaced() {
    const std::string bytes = ReadBytes(target_);
    EXPECT_NE(bytes, kEarlier);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(ModeOf(target_), S_IFREG | 0640);
  }
  // Nothing but the target in its folder: no temporary file left.
  void ExpectOnlyTheTarget() {
    EXPECT_EQ(NamesIn(dir_.path()), std::set<std::string>{GetParam().target});
  }

  static constexpr char kEarlier[] = "the earlier file, 24 good rows\n";
  TempDir source_dir_;
  TempDir dir_;
  std::string target_ = dir_.File(GetParam().target);
  MeasurementTable source_;
};

TEST_P(DurableWriteTest, AFullDiskAtAnyWriteKeepsTheEarlierFile) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    ASSERT_LT(n, 20) << "never got through";
    PutEarlierFile();
    FailNthWrite(n);
    const std::string message = Attempt();
    const bool failed = WriteFailureHappened();
    FailNthWrite(0);
    ExpectOnlyTheTarget();
    if (!failed) {
      EXPECT_EQ(message, "");
      ExpectReplaced();
      return;
    }
    ExpectEarlierFileKept(message);
  }
}

TEST_P(DurableWriteTest, AFailedSyncIsReportedAndBeforeTheRenameKeepsTheEarlierFile) {
  // The file's own sync, then its folder's after the rename.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("sync " + std::to_string(n) + " fails");
    PutEarlierFile();
    FailNthSync(n);
    const std::string message = Attempt();
    EXPECT_TRUE(SyncFailureHappened());
    FailNthSync(0);
    ExpectOnlyTheTarget();
    if (n == 1) {
      ExpectEarlierFileKept(message);
    } else {
      // Renamed already: reported, and not said to be kept.
      EXPECT_FALSE(message.empty());
      EXPECT_EQ(message.find(KeptSentence(target_)), std::string::npos) << message;
      ExpectReplaced();
    }
  }
}

TEST_P(DurableWriteTest, ADanglingLinkIsRefusedNamingItsMissingTarget) {
  const std::string missing = dir_.File("unmounted/share.file");
  ASSERT_EQ(::symlink(missing.c_str(), target_.c_str()), 0);
  const std::string message = Attempt();
  EXPECT_NE(message.find("\"" + target_ + "\" is a symbolic link to \"" + missing +
                         "\", which does not exist"),
            std::string::npos)
      << message;
  EXPECT_TRUE(S_ISLNK(ModeOf(target_)));
  EXPECT_FALSE(test::Exists(missing));
  ExpectOnlyTheTarget();
}

TEST_P(DurableWriteTest, SetIdBitsAreNotHandedOnThePermissionsAre) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator keeps set-id bits on a file";
  PutEarlierFile(S_ISUID | S_ISGID);
  ASSERT_EQ(ModeOf(target_), S_IFREG | 06640);
  EXPECT_EQ(Attempt(), "");
  ExpectReplaced();
  ExpectOnlyTheTarget();
}

TEST_P(DurableWriteTest, AFolderAsTargetIsRefusedAndLeftAsItWas) {
  std::filesystem::create_directory(target_);
  WriteBytes(target_ + "/inside", kEarlier);
  const std::string message = Attempt();
  EXPECT_NE(message.find(std::strerror(EISDIR)), std::string::npos) << message;
  EXPECT_EQ(message.find(KeptSentence(target_)), std::string::npos) << message;
  EXPECT_TRUE(S_ISDIR(ModeOf(target_)));
  EXPECT_EQ(NamesIn(target_), std::set<std::string>{"inside"});
  EXPECT_EQ(ReadBytes(target_ + "/inside"), kEarlier);
  ExpectOnlyTheTarget();
}

INSTANTIATE_TEST_SUITE_P(Writers, DurableWriteTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ionlog
