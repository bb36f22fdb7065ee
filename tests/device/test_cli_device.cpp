// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli's device commands as a script runs them, against the simulated
// meter on a pseudo-terminal: rows on stdout and in the file, Ctrl+C, a
// foreign data file, faults of the data file (a power cut's zeros, failing
// syncs, a hang-up, a read-only file system, a folder), and a set command
// through the settings.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "storage/table_file.h"
#include "support/export_fixtures.h"
#include "support/files.h"
#include "support/measurements.h"
#include "testlib_sim_line.h"

extern char** environ;

namespace ionlog::testing {
namespace {

namespace fs = std::filesystem;

// ionlog-cli run with its stdout and stderr on pipes.
class Cli {
 public:
  // environment: NAME=value entries added to this process's environment.
  explicit Cli(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), IONLOG_BINARY_DIR "/tools/ionlog-cli/ionlog-cli");
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Cli() {
    if (pid_ > 0) Wait();
  }

  // Reads output until stdout holds lines lines or the process ends.
  void ReadUntilLines(std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LineCount() < lines && std::chrono::steady_clock::now() < deadline && ReadSome()) {
    }
  }
  // Reads output until stderr holds text or the process ends.
  void ReadUntilErr(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stderr_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           ReadSome()) {
    }
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Reads everything and returns the exit status.
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::close(out_);
    ::close(err_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = stdout_.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(stdout_.substr(start, end - start));
    }
    return lines;
  }
  const std::string& Out() const { return stdout_; }
  const std::string& Err() const { return stderr_; }

 private:
  std::size_t LineCount() const { return Lines().size(); }
  // False once both pipes are at their end.
  bool ReadSome() {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0) return false;
    bool open = false;
    for (int i = 0; i < 2; ++i) {
      char buffer[4096];
      if (fds[i].revents == 0) {
        open = open || !closed_[i];
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? stdout_ : stderr_).append(buffer, n);
      closed_[i] = n <= 0;
      open = open || !closed_[i];
    }
    return open;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool closed_[2] = {false, false};
  std::string stdout_;
  std::string stderr_;
};

class CliDevice : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Every live row of a data file, fields joined by tabs as the command prints them.
  static std::vector<std::string> StoredRows(const std::string& path) {
    MeasurementTable table;
    table.Open(path);
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int position = 1; position <= static_cast<int>(table.Fields().size()); ++position) {
        if (position > 1) row += '\t';
        row += table.FieldTextAt(position);
      }
      rows.push_back(row);
    }
    return rows;
  }

  test::TempDir dir_;
};

TEST_F(CliDevice, PollStoresCountRowsAndPrintsEach) {
  SimulatedMeter meter(FastSimOptions());
  Cli cli(
      {"poll", "--port", meter.SlavePath(), "--interval", "3", "--count", "3", File("poll.dbf")});
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  const std::vector<std::string> lines = cli.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(StoredRows(File("poll.dbf")), lines);
  EXPECT_TRUE(lines[2].starts_with("3\t1234\t3\t2\tpX\tK⁺\t3.50\t23.25 °C\t12:34:56\t14.12.24\t"))
      << lines[2];
}

TEST_F(CliDevice, CtrlCEndsThePollWithEveryRowKept) {
  SimulatedMeter meter(FastSimOptions());
  Cli cli({"poll", "--port", meter.SlavePath(), "--interval", "3", File("poll.dbf")});
  cli.ReadUntilLines(2);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_GE(cli.Lines().size(), 2u);
  EXPECT_EQ(StoredRows(File("poll.dbf")), cli.Lines());
}

TEST_F(CliDevice, AForeignFileLackingAFieldStaysUntouched) {
  std::vector<FieldDef> fields = MeasurementFieldDefinitions();
  fields.pop_back();  // no NOTE
  CreateTableFile(File("foreign.dbf"), fields, 3)->Close();
  const auto size = fs::file_size(File("foreign.dbf"));
  SimulatedMeter meter(FastSimOptions());
  Cli cli({"poll", "--port", meter.SlavePath(), "--interval", "3", File("foreign.dbf")});
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_NE(cli.Err().find("NOTE"), std::string::npos) << cli.Err();
  EXPECT_TRUE(cli.Lines().empty());
  EXPECT_EQ(fs::file_size(File("foreign.dbf")), size);
}

TEST_F(CliDevice, SettingsChangeTheUnitThroughTheSettingsPort) {
  SimulatedMeter meter(FastSimOptions());
  Cli cli({"settings", "--port", meter.SlavePath(), "--unit", "12"});
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_NE(cli.Out().find("Заводской номер прибора  - 1234\n"), std::string::npos) << cli.Out();
  EXPECT_NE(cli.Out().find("* 12 моль/дм³\n"), std::string::npos) << cli.Out();
  EXPECT_EQ(meter.State().live.unit, 12);
  ASSERT_EQ(meter.Requests().size(), 2u);
  EXPECT_EQ(meter.Requests()[1][2], static_cast<std::uint8_t>(DeviceCommand::SetUnit));

  Cli refused({"settings", "--port", meter.SlavePath(), "--unit", "2"});
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(refused.Err().find("no unit 2"), std::string::npos) << refused.Err();
}

TEST_F(CliDevice, PollTakesTheIntervalsTheWindowTakes) {
  for (const char* interval :
       {"0", "2", "0.2", "3.5", "1e-9", "1e10", "inf", "nan", "3601", "-3", "", "3s"}) {
    Cli cli({"poll", "--port", File("no-such-port"), "--interval", interval, File("poll.dbf")});
    EXPECT_EQ(cli.Wait(), 2) << interval;
    EXPECT_NE(cli.Err().find("--interval takes a whole number from 3 to 3600"), std::string::npos)
        << cli.Err();
  }
  for (const char* count : {"0", "-1", "1.5", "x"}) {
    Cli cli({"poll", "--port", File("no-such-port"), "--count", count, File("poll.dbf")});
    EXPECT_EQ(cli.Wait(), 2) << count;
  }
  EXPECT_FALSE(fs::exists(File("poll.dbf")));
}

TEST_F(CliDevice, APortThatCannotBeOpenedLeavesTheDataFileAlone) {
  for (const char* command : {"poll", "notebook"}) {
    Cli cli({command, "--port", File("no-such-port"), File("data.dbf")});
    EXPECT_EQ(cli.Wait(), 1) << command;
    EXPECT_TRUE(cli.Err().starts_with("Error 10.12")) << cli.Err();
    EXPECT_FALSE(fs::exists(File("data.dbf"))) << command;
  }
}

TEST_F(CliDevice, ASilentMeterIsReportedAndThePollFails) {
  SimOptions options = FastSimOptions();
  options.faults.silent = true;
  SimulatedMeter meter(std::move(options));
  Cli cli({"poll", "--port", meter.SlavePath(), "--count", "1", File("poll.dbf")});
  cli.ReadUntilErr("no answer\n");
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_NE(cli.Err().find("0 of 1 rows stored"), std::string::npos) << cli.Err();
  EXPECT_TRUE(cli.Lines().empty());
}

// The row after which the poll finds its data file gone is stored (written
// back with the others) and printed like every other row.
TEST_F(CliDevice, EveryStoredRowIsPrintedAlsoWhenTheDataFileVanishes) {
  SimulatedMeter meter(FastSimOptions());
  const std::string path = File("poll.dbf");
  Cli cli({"poll", "--port", meter.SlavePath(), "--interval", "3", path});
  cli.ReadUntilLines(2);
  fs::remove(path);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_NE(cli.Err().find("was deleted or replaced while in use"), std::string::npos) << cli.Err();
  const std::vector<std::string> rows = StoredRows(path);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows, cli.Lines());
}

TEST_F(CliDevice, PollingGoesOnIntoTheSameFileAfterThePortCameBack) {
  const fs::path link = dir_.File("meter");
  auto meter = std::make_unique<SimulatedMeter>(FastSimOptions());
  fs::create_symlink(meter->SlavePath(), link);
  Cli cli({"poll", "--port", link.string(), "--count", "3", File("poll.dbf")});
  cli.ReadUntilLines(1);
  meter.reset();  // the adapter is unplugged: its device goes, and its link with it
  fs::remove(link);
  cli.ReadUntilErr("port lost");
  meter = std::make_unique<SimulatedMeter>(FastSimOptions());
  fs::create_symlink(meter->SlavePath(), link);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  // Said once each, however many ticks found the port gone.
  const auto said = [&](const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = cli.Err().find(line, at)) != std::string::npos; ++at) ++count;
    return count;
  };
  EXPECT_EQ(said("port lost\n"), 1u) << cli.Err();
  EXPECT_EQ(said("port back\n"), 1u) << cli.Err();
  const std::vector<std::string> rows = StoredRows(File("poll.dbf"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows, cli.Lines());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].starts_with(std::to_string(i + 1) + "\t")) << rows[i];
  }
}

TEST_F(CliDevice, NotebookReportsBlocksAndRows) {
  SimOptions options = FastSimOptions();
  options.state.notebook.assign(3, options.state.live);
  SimulatedMeter meter(std::move(options));
  Cli cli({"notebook", "--port", meter.SlavePath(), File("notebook.dbf")});
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_NE(cli.Err().find("512 blocks read, 3 rows stored"), std::string::npos) << cli.Err();
  EXPECT_EQ(StoredRows(File("notebook.dbf")).size(), 3u);
}

TEST_F(CliDevice, AnUnusableSettingsReplyIsNotNoAnswer) {
  SimOptions options = FastSimOptions();
  options.state.modes = {1, 2};
  options.state.mode_position = 5;
  SimulatedMeter meter(std::move(options));
  Cli cli({"settings", "--port", meter.SlavePath()});
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_EQ(cli.Err(), "the meter's reply cannot be used\n");
}

TEST_F(CliDevice, AnUnknownPortIsError10_12) {
  Cli cli({"clear", "--port", File("no-such-port")});
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_EQ(cli.Err(),
            "Error 10.12\nNo such file or directory — no such device; check the port name and "
            "that the adapter is plugged in\n");
}

// Every bad command line ends with status 2 and a message on stderr, before
// any port or file is touched.
TEST_F(CliDevice, ABadCommandLineExitsWithStatus2) {
  const std::string port = File("no-such-port");
  const std::string data = File("data.dbf");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--frobnicate"},
      {"ports", "extra"},
      {"dump"},
      {"dump", data, data},
      {"dump", "--rows", "1-2", data},
      {"export", data},
      {"export", data, File("a.xls"), File("b.xls")},
      {"stats"},
      {"stats", "--rows", "5-1", data},
      {"poll", "--port", port},
      {"poll", data},
      {"poll", "--port"},
      {"notebook", "--port", port, data, data},
      {"clear", "--port", port, data},
      {"settings", "--port", port, "--mode", "1", "--unit", "2"},
      {"settings", "--port", port, "--chan", "abc"},
      {"settings", "--port", port, "--chan", "7"},
      {"settings", "--port", port, "--unit", "-1"},
      {"settings", "--chan", "1"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    SCOPED_TRACE(line);
    Cli cli(args);
    EXPECT_EQ(cli.Wait(), 2) << cli.Err();
    EXPECT_NE(cli.Err(), "");
    EXPECT_FALSE(fs::exists(data));
  }
}

// The bytes and the permission bits of a file (or "none"), to compare before and after.
std::string BytesAndMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "none";
  if (S_ISDIR(st.st_mode)) return "folder, mode " + std::to_string(st.st_mode & 07777);
  return test::ReadBytes(path) + "; mode " + std::to_string(st.st_mode & 07777);
}

// The records dbfread (python3-dbfread) finds in a data file, deleted ones left out.
int DbfreadRows(const std::string& path) {
  std::string out;
  const int status = test::RunCommand(
      "/usr/bin/python3 -c 'import sys, dbfread; print(len(list(dbfread.DBF(sys.argv[1], "
      "raw=True))))' " + test::ShellQuote(path),
      &out);
  return status == 0 ? std::atoi(out.c_str()) : -1;
}

// A folder whose files this process may not change: a read-only bind mount of
// a folder as root (the file system itself refuses, EROFS), else its files
// made read-only (EACCES), which root would ignore: then nothing is given.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& folder, const std::string& file) : folder_(folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      mounted_ = true;
      if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
          0) {
        reason_ = "Read-only file system";
      }
    } else if (::geteuid() != 0) {
      ::chmod(file.c_str(), 0444);
      ::chmod(folder.c_str(), 0555);
      reason_ = "Permission denied";
    }
  }
  ~ReadOnlyFolder() {
    if (mounted_) {
      ::umount(folder_.c_str());
    } else {
      ::chmod(folder_.c_str(), 0755);
    }
  }
  // The system's words for the refusal; empty when the folder could not be made read-only.
  const std::string& Reason() const { return reason_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

// The data file of poll and notebook faced with faults: zeros a power cut left
// after the last record, a disk whose syncs fail, a hang-up, a read-only file
// system and a folder. What the command says, its exit status, and the file's
// bytes and mode after it.
TEST_F(CliDevice, DataFileFaultsAreToldAndNoRowIsLostOrMadeUp) {
  struct Case {
    std::string name;
    std::vector<std::string> args;  // FILE is appended
    // Makes the file; returns its path, or "" when the case cannot be set up here.
    std::function<std::string()> prepare;
    std::vector<std::string> environment;
    int hang_up_after_rows = 0;  // SIGHUP once this many rows were printed
    int status = 0;
    std::string error_end;  // how stderr ends ({FILE} for the path)
    bool file_as_before = false;
    int rows_after = 0;  // live rows in the file after the run, all printed ones
  };
  const std::string failing_syncs = std::string("LD_PRELOAD=") + IONLOG_FAILING_SYNC;
  const std::string not_on_disk =
      "ionlog-cli {COMMAND}: Error while writing occurred. (Disk full?)\n"
      "Syncing the file to the disk failed: Input/output error\n"
      "Rows printed as stored may not be on the disk.\n";
  std::unique_ptr<ReadOnlyFolder> read_only;
  const std::vector<Case> cases = {
      {"zeros after the last record", {"poll", "--port", "DEMO", "--count", "1"},
       [&] {
         const std::string path = File("cut.dbf");
         test::MakeMeasurementFile(path, 3);
         test::WriteBytes(path, test::ReadBytes(path) + std::string(408, '\0'));
         return path;
       },
       {}, 0, 0, "", false, 4},
      // The empty table is synced; every sync with a row in the file fails.
      {"poll, the syncs after the first row failing", {"poll", "--port", "DEMO", "--count", "1"},
       [&] { return File("poll.dbf"); },
       {failing_syncs, "IONLOG_TEST_FAIL_SYNC_BEYOND=450", "ASAN_OPTIONS=verify_asan_link_order=0"},
       0, 1, not_on_disk, false, 1},
      {"notebook, the syncs after its first row failing", {"notebook", "--port", "DEMO"},
       [&] {
         const std::string path = File("notebook.dbf");
         test::MakeMeasurementFile(path, 3);
         return path;
       },
       {failing_syncs, "IONLOG_TEST_FAIL_SYNC_BEYOND=1674", "ASAN_OPTIONS=verify_asan_link_order=0"},
       0, 1, not_on_disk, false, -1},
      {"hang-up", {"poll", "--port", "DEMO", "--interval", "3"},
       [&] { return File("hangup.dbf"); }, {}, 2, 0, "", false, -1},
      {"read-only file system", {"poll", "--port", "DEMO", "--count", "1"},
       [&] {
         const std::string folder = File("ro");
         fs::create_directory(folder);
         const std::string path = folder + "/data.dbf";
         test::MakeMeasurementFile(path, 3);
         read_only = std::make_unique<ReadOnlyFolder>(folder, path);
         return read_only->Reason().empty() ? "" : path;
       },
       {}, 0, 1, "ionlog-cli poll: Unable to open file \"{FILE}\"\n{REASON}\n", true, 3},
      {"folder as FILE", {"notebook", "--port", "DEMO"},
       [&] {
         fs::create_directory(File("folder.dbf"));
         return File("folder.dbf");
       },
       {}, 0, 1, "ionlog-cli notebook: Unable to open file \"{FILE}\"\nIs a directory\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.prepare();
    if (path.empty()) {
      std::fprintf(stderr, "skipped %s: the folder cannot be made read-only here\n",
                   c.name.c_str());
      continue;
    }
    const std::string before = BytesAndMode(path);
    std::vector<std::string> args = c.args;
    args.push_back(path);
    Cli cli(args, c.environment);
    if (c.hang_up_after_rows > 0) {
      cli.ReadUntilLines(c.hang_up_after_rows);
      cli.Signal(SIGHUP);
    }
    EXPECT_EQ(cli.Wait(), c.status) << cli.Err();
    std::string error_end = c.error_end;
    auto put = [&](const std::string& field, const std::string& value) {
      for (std::size_t at; (at = error_end.find(field)) != std::string::npos;) {
        error_end.replace(at, field.size(), value);
      }
    };
    put("{FILE}", path);
    put("{COMMAND}", args[0]);
    put("{REASON}", read_only ? read_only->Reason() : "");
    EXPECT_TRUE(cli.Err().ends_with(error_end)) << cli.Err();
    if (c.file_as_before) {
      EXPECT_EQ(BytesAndMode(path), before);
    }
    read_only.reset();
    if (fs::is_directory(path)) continue;
    // Every printed row is in the file, numbered on from the rows before it,
    // and the file is whole for another program's reader.
    const std::vector<std::string> rows = StoredRows(path);
    const std::vector<std::string> printed = cli.Lines();
    if (c.rows_after >= 0) {
      EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.rows_after));
    }
    ASSERT_GE(rows.size(), printed.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<long>(printed.size()), rows.end()),
              printed);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(rows[i].starts_with(std::to_string(i + 1) + "\t")) << rows[i];
    }
    EXPECT_EQ(DbfreadRows(path), static_cast<int>(rows.size()));
    const std::string bytes = test::ReadBytes(path);
    EXPECT_EQ(bytes.size(), 449 + rows.size() * 408 + 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8,
              static_cast<int>(rows.size()));
  }
}

TEST(CliVersion, PrintsTheVersionOnStdout) {
  Cli cli({"--version"});
  EXPECT_EQ(cli.Wait(), 0);
  // "ionlog-cli MAJOR.MINOR.PATCH" and a line end.
  const std::string prefix = "ionlog-cli ";
  const std::string out = cli.Out();
  ASSERT_TRUE(out.starts_with(prefix) && out.ends_with("\n")) << out;
  const std::string version = out.substr(prefix.size(), out.size() - prefix.size() - 1);
  int numbers = 0;
  bool digit_before = false;
  bool well_formed = !version.empty();
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      if (!digit_before) ++numbers;
      digit_before = true;
    } else {
      well_formed = well_formed && c == '.' && digit_before;
      digit_before = false;
    }
  }
  EXPECT_TRUE(well_formed && digit_before && numbers == 3) << out;
  EXPECT_EQ(cli.Err(), "");
}

}  // namespace
}  // namespace ionlog::testing
