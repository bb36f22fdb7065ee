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

void MakeMeasurementFile(const std::string& path, int rows) {
  CreateTableFile(path, MeasurementFieldDefinitions(), 3)->Close();
  MeasurementTable table;
  table.Open(path);
  for (int i = 0; i < rows; ++i) AppendMeasurement(table, SampleMeasurement(i));
  table.Close();
}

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
}

}  // namespace ionlog::test
