// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli's device commands as a script runs them, against the simulated
// meter on a pseudo-terminal: rows on stdout and in the file, Ctrl+C, a
// foreign data file, and a set command through the settings.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "storage/table_file.h"
#include "support/files.h"
#include "testlib_sim_line.h"

extern char** environ;

namespace ionlog::testing {
namespace {

namespace fs = std::filesystem;

// ionlog-cli run with its stdout and stderr on pipes.
class Cli {
 public:
  explicit Cli(std::vector<std::string> args) {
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
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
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
