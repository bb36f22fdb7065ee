// SPDX-License-Identifier: GPL-3.0-or-later
// The data file against other processes on the Win32 file layer: a writer
// ended by TerminateProcess, a second writer locked out while readers pass.
#include <gtest/gtest.h>

#include <string>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "testlib_child_process.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::ChildProcess;
using test::TempDir;

TEST(WindowsProcesses, RowsStoredBeforeTerminateProcessAreAllThere) {
  TempDir dir;
  const std::string path = dir.File("killed.dbf");
  test::MakeMeasurementFile(path, 0);
  ChildProcess child("append", path);
  std::string line;
  int stored = 0;
  while (stored < 300 && child.ReadLine(line)) stored = std::stoi(line);
  child.Kill();
  while (child.ReadLine(line)) stored = std::stoi(line);
  ASSERT_GE(stored, 300);
  test::ExpectRowsOfAKilledWriter(path, stored);
}

TEST(WindowsProcesses, ASecondProcessCannotWriteTheOpenFileButCanReadIt) {
  TempDir dir;
  const std::string path = ToNarrowPath(dir.File("locked.dbf"));
  test::MakeMeasurementFile(path, 3);
  const std::string read_back = "rows=3;bytes=" + std::to_string(449 + 3 * 408 + 1);
  test::RecordingDataFileHost host;
  MeasurementTable table;
  OpenDataFile(table, host, path);
  {
    ChildProcess second("second", path);
    std::string said = second.ReadAll();
    std::erase(said, '\r');  // the console's line ends
    EXPECT_EQ(said, "Unable to open file \"" + path + "\"\n" + kHeldByWriterReason + ";" + read_back);
    EXPECT_EQ(second.Wait(), 0u);
  }
  CloseDataFile(table);
  ChildProcess second("second", path);
  EXPECT_EQ(second.ReadAll(), "opened for writing;" + read_back);
  EXPECT_EQ(second.Wait(), 0u);
}

}  // namespace
}  // namespace ionlog
