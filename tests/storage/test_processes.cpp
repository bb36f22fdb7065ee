// SPDX-License-Identifier: GPL-3.0-or-later
// The data file against other processes and the operating system: a writer
// killed with SIGKILL, a file-size limit reached, a second writer locked out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::ReadBytes;
using test::TempDir;

// Runs body in a child process and returns what it wrote to its pipe; the
// child ends with _exit so nothing of the parent's test state runs twice.
std::string RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  // The pipe is made before the fork so that both processes inherit its two ends.
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      // An exception becomes part of the returned text, so the parent's comparison shows it and it
      // never unwinds into the child's copy of the test runner.
      out = body();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    }
    ssize_t ignored = ::write(fds[1], out.data(), out.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  // Reads until end of file, which comes only because the parent has closed its own write end.
  // Draining before waitpid also keeps a child with more output than the pipe holds from blocking
  // forever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

TEST(Processes, RowsStoredBeforeSigkillAreAllThere) {
  TempDir dir;
  std::string path = dir.File("killed.dbf");
  test::MakeMeasurementFile(path, 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    MeasurementTable table;
    table.Open(path);
    // The loop has no end of its own: the child runs until it is killed or a write to the pipe
    // fails.
    for (std::int32_t n = 1;; ++n) {
      AppendMeasurement(table, test::SampleMeasurement(n));
      // The number goes out only after the append has returned, so each number the parent reads
      // names a row already stored.
      if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(1);  // told: stored
    }
  }
  ::close(fds[1]);
  std::int32_t stored = 0;
  while (stored < 300 && ::read(fds[0], &stored, sizeof stored) == sizeof stored) {
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Collects the numbers sent between the last read and the kill: if the child had reached 412 by
  // then, stored becomes 412, not 300.
  for (std::int32_t n; ::read(fds[0], &n, sizeof n) == sizeof n;) stored = n;
  ::close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(stored, 300);
  test::ExpectRowsOfAKilledWriter(path, stored);
}

TEST(Processes, AFileSizeLimitFailsTheAppendAndKeepsTheCount) {
  TempDir dir;
  std::string path = dir.File("limited.dbf");
  test::MakeMeasurementFile(path, 10);
  // 449 + 4080 + 200 = 4729 bytes: the new record would start at offset 4529 and end at 4937, so
  // only its first 200 bytes fit.
  const rlim_t limit = 449 + 408 * 10 + 200;  // the 11th record is cut in the middle
  std::string result = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is set in the child alone, so the parent can still append below. With SIGXFSZ
    // ignored, a write past it fails with an error instead of killing the process.
    rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit failed");
    MeasurementTable table;
    table.Open(path);
    std::string out;
    // The second attempt must fail with the same text and counts, showing that the first left the
    // table's state unchanged.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        AppendMeasurement(table, test::SampleMeasurement(11));
        out += "stored;";
      } catch (const TableWriteError& e) {
        out += std::string(e.what()) + " count=" + std::to_string(table.RecordCount()) +
               " live=" + std::to_string(table.LiveCount()) + ";";
      }
    }
    table.Close();
    return out;
  });
  const std::string failure =
      "Error while writing occurred. (Disk full?)\nFile too large count=10 live=10;";
  EXPECT_EQ(result, failure + failure);
  std::string bytes = ReadBytes(path);
  // 4530 bytes: ten whole records and the end byte, with nothing left of the cut one.
  EXPECT_EQ(bytes.size(), 449u + 408u * 10 + 1u);
  EXPECT_EQ(bytes[4], 10);
  EXPECT_EQ(bytes.back(), '\x1A');
  MeasurementTable table;
  table.Open(path);
  AppendMeasurement(table, test::SampleMeasurement(11));
  EXPECT_EQ(table.FieldText("N"), "11");
}

TEST(Processes, ASecondProcessCannotWriteTheOpenFileButCanReadIt) {
  TempDir dir;
  std::string path = dir.File("locked.dbf");
  test::MakeMeasurementFile(path, 3);
  test::RecordingDataFileHost host;
  MeasurementTable table;
  OpenDataFile(table, host, path);
  auto second = [&] { return test::SecondProcessView(path); };
  EXPECT_EQ(RunInChild(second), "Unable to open file \"" + path + "\"\n" + kHeldByWriterReason +
                                    ";rows=3;bytes=" + std::to_string(449 + 3 * 408 + 1));
  CloseDataFile(table);
  EXPECT_EQ(RunInChild(second),
            "opened for writing;rows=3;bytes=" + std::to_string(449 + 3 * 408 + 1));
}

}  // namespace
}  // namespace ionlog
