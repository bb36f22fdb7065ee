// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli export onto targets it must not replace, or must replace with
// care: every file of the folder compared before and after (bytes, mode,
// owner), and no temporary file left, also when the export is interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "export/grid_column.h"
#include "export/spreadsheet_text.h"
#include "storage/data_files.h"
#include "storage/file_io.h"
#include "storage/table_file.h"
#include "support/cli_on_data_file.h"
#include "support/eventually.h"
#include "support/export_fixtures.h"

extern char** environ;

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using test::kCli;
using test::Measurement;
using test::ShellQuote;

constexpr uid_t kNobody = 65534;

struct FileState {
  std::string bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  bool operator==(const FileState&) const = default;
};

// Every entry of a folder, folders as their mode alone.
std::map<std::string, FileState> Snapshot(const std::string& folder) {
  std::map<std::string, FileState> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    struct stat st;
    ::lstat(entry.path().c_str(), &st);
    files[entry.path().filename().string()] = {
        S_ISREG(st.st_mode) ? test::ReadBytes(entry.path().string()) : "", st.st_mode, st.st_uid};
  }
  return files;
}

class CliExportTargets : public test::CliOnDataFile {
 protected:
  void SetUp() override {
    test::MakeDataFile(table_, host_, data_, {Measurement(1), Measurement(2, "a & b")});
    document_ = BuildSpreadsheetText(DefaultGridColumns(), table_).Text();
    table_.Close();
    out_ = dir_.File("out");
    fs::create_directory(out_);
    ::chmod(dir_.path().c_str(), 0755);
  }

  std::string document_;
  std::string out_;
};

// Targets that are refused: status 1, the program's own message with the reason on
// the next line, and the folder exactly as it was.
TEST_F(CliExportTargets, RefusedTargetsAreLeftAsTheyWere) {
  const bool root = ::geteuid() == 0;
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  struct Case {
    const char* what;
    const char* name;
    std::function<void(const std::string& target)> prepare;
    bool needs_root;
    bool run_as_nobody;
    const char* reason;
  };
  File holder;
  File other_export;
  const Case cases[] = {
      {"held by a writer", "live.dbf",
       [&](const std::string& target) {
         test::WriteBytes(target, "rows of a running poll");
         ASSERT_EQ(holder.Open(target, File::Access::kReadWrite, File::Creation::kOpenExisting), 0);
         ASSERT_TRUE(holder.TryLockExclusive());
       },
       false, false, kHeldByWriterReason},
      {"read-only", "read-only.xls",
       [](const std::string& target) {
         test::WriteBytes(target, "kept");
         ::chmod(target.c_str(), 0444);
       },
       false, false, "Permission denied"},
      {"a folder", "folder.xls", [](const std::string& target) { fs::create_directory(target); },
       false, false, "Is a directory"},
      {"another user's file", "theirs.xls",
       [](const std::string& target) {
         test::WriteBytes(target, "not yours");
         ::chmod(target.c_str(), 0644);
       },
       true, true, "Permission denied"},
      {"another user's file in a sticky folder", "sticky.xls",
       [this](const std::string& target) {
         test::WriteBytes(target, "writable, not renamable");
         ::chmod(target.c_str(), 0666);
         ::chmod(out_.c_str(), 01777);
       },
       true, true, "Operation not permitted"},
      {"another export writing it", "busy.xls",
       [&](const std::string& target) {
         test::WriteBytes(target, "earlier export");
         test::WriteBytes(TemporaryPathFor(target), "half of it");
         ASSERT_EQ(other_export.Open(TemporaryPathFor(target), File::Access::kReadWrite,
                                     File::Creation::kOpenExisting),
                   0);
         ASSERT_TRUE(other_export.TryLockExclusive());
       },
       false, false, "in use: another export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) continue;
    ::chmod(out_.c_str(), 0777);
    const std::string target = out_ + "/" + c.name;
    c.prepare(target);
    const auto before = Snapshot(out_);
    std::string output;
    const std::string prefix = c.run_as_nobody ? as_nobody : "";
    EXPECT_EQ(test::RunCommand(prefix + ShellQuote(kCli) + " export " + ShellQuote(data_) + " " +
                                   ShellQuote(target),
                               &output),
              1);
    EXPECT_NE(output.find("Unable to create file \"" + target + "\"\n" + c.reason),
              std::string::npos)
        << output;
    EXPECT_EQ(Snapshot(out_), before);
    holder.Close();
    other_export.Close();
    fs::remove_all(target);
    fs::remove(TemporaryPathFor(target));
  }
}

// Targets that are replaced: the document in place, the mode and owner the
// file had, and nothing else in the folder.
TEST_F(CliExportTargets, ReplacedTargetsKeepTheirModeAndOwner) {
  const bool root = ::geteuid() == 0;
  const std::string long_ascii(250, 'a');
  std::string long_cyrillic;
  while (long_cyrillic.size() < 248) long_cyrillic += "ж";
  struct Case {
    const char* what;
    std::string name;
    mode_t mode;  // 0: no file there before
    uid_t owner;  // as root only
  };
  const Case cases[] = {
      {"a new file", "new.xls", 0, 0},
      {"an earlier export, mode 600", "private.xls", 0600, 0},
      {"an earlier export, mode 664", "shared.xls", 0664, 0},
      {"another user's file, writable by us", "theirs.xls", 0666, kNobody},
      {"a name of 250 bytes", long_ascii, 0, 0},
      {"a name of 248 bytes in Cyrillic", long_cyrillic, 0640, 0},
      {"a leftover of an interrupted export beside it", "crashed.xls", 0644, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != 0 && !root) continue;
    const std::string target = out_ + "/" + c.name;
    if (c.mode != 0) {
      test::WriteBytes(target, "earlier");
      ::chmod(target.c_str(), c.mode);
      if (c.owner != 0) {
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
      }
    }
    if (c.name == "crashed.xls") test::WriteBytes(TemporaryPathFor(target), "half an export");
    auto expected = Snapshot(out_);
    expected.erase(fs::path(TemporaryPathFor(target)).filename().string());
    struct stat st;
    std::string output;
    ASSERT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(target), &output), 0) << output;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    FileState& written = expected[c.name];
    written.bytes = document_;
    if (c.mode == 0) {
      written = {document_, st.st_mode, ::geteuid()};  // a new file: as the umask makes it
    }
    EXPECT_EQ(Snapshot(out_), expected);
    EXPECT_EQ(st.st_mode & 07777, c.mode == 0 ? st.st_mode & 07777 : c.mode);
    fs::remove(target);
  }
}

// An export interrupted by Ctrl+C, SIGTERM or SIGHUP ends as the signal asks,
// removes its temporary file and leaves the earlier file as it was.
TEST_F(CliExportTargets, AnInterruptedExportLeavesNothingBehind) {
  // A table large enough to be in the middle of its export when the signal
  // comes: a million live rows. (Zero bytes would not do: a record whose
  // deletion flag is a NUL is a torn tail, cut at the open.)
  const std::string large = dir_.File("large.dbf");
  {
    auto file = CreateTableFile(large, MeasurementFieldDefinitions(), 3);
    file->AppendRecord(file->BlankRecord());
    file->Close();
  }
  {
    constexpr std::uint32_t kRows = 1000000;
    std::string bytes = test::ReadBytes(large);
    const std::string record = bytes.substr(449, 408);
    bytes.resize(449);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((kRows >> (8 * i)) & 0xFF);
    std::ofstream out(large, std::ios::binary | std::ios::trunc);
    out << bytes;
    for (std::uint32_t row = 0; row < kRows; ++row) out << record;
    out << '\x1a';
    ASSERT_TRUE(out.flush());
  }
  const std::string target = out_ + "/report.xls";
  test::WriteBytes(target, "earlier export");
  ::chmod(target.c_str(), 0640);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const auto before = Snapshot(out_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string cli = kCli;
    std::string command = "export";
    std::string source = large;
    std::string out = target;
    char* argv[] = {cli.data(), command.data(), source.data(), out.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const bool started = test::Eventually([&] { return test::Exists(TemporaryPathFor(target)); });
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Snapshot(out_), before);
  }
}

}  // namespace
}  // namespace ionlog
