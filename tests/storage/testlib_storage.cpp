// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the storage tests.
#include "testlib_storage.h"

#include <gtest/gtest.h>

#include "storage/measurement_table.h"

namespace ionlog::test {

FixedClock::FixedClock(LocalDateTime now) {
  SetLocalClock([now] { return now; });
}

FixedClock::~FixedClock() { SetLocalClock({}); }

LocalDateTime August27() { return {2010, 8, 27, 14, 5, 33}; }

std::string SecondProcessView(const std::string& path) {
  std::string out;
  try {
    MeasurementTable writer;
    writer.Open(path);
    out += "opened for writing;";
  } catch (const TableError& e) {
    out += std::string(e.what()) + ";";
  }
  MeasurementTable reader;
  reader.Open(path, OpenMode::kReadOnly);
  out += "rows=" + std::to_string(reader.LiveCount()) + ";";
  out += "bytes=" + std::to_string(ReadBytes(path).size());
  return out;
}

void ExpectRowsOfAKilledWriter(const std::string& path, std::int64_t stored) {
  // The header may count fewer rows than the file holds: the rows go by the
  // file's length, for a reader as for the writer's next open.
  MeasurementTable reader;
  reader.Open(path, OpenMode::kReadOnly);
  EXPECT_GE(reader.LiveCount(), stored);
  reader.Close();
  MeasurementTable table;
  table.Open(path);
  ASSERT_GE(table.LiveCount(), stored);
  for (std::int64_t row = 0; row < table.LiveCount(); ++row) {
    ASSERT_EQ(table.RowFieldText(row, 0), std::to_string(row + 1));
  }
  const std::int64_t count = table.RecordCount();
  table.Close();
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), 449 + 408 * count + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  std::int64_t header_count = 0;  // repaired by the open
  for (int i = 3; i >= 0; --i)
    header_count = header_count << 8 | static_cast<unsigned char>(bytes[4 + i]);
  EXPECT_EQ(header_count, count);
}

}  // namespace ionlog::test
