// Helpers shared by the storage tests.
#include "testlib_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "storage/measurement_table.h"

namespace ionlog::test {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("ionlog-storage-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) {
      path_ = folder.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders a test made read-only must be writable again to be removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

FixedClock::FixedClock(LocalDateTime now) {
  SetLocalClock([now] { return now; });
}

FixedClock::~FixedClock() { SetLocalClock({}); }

LocalDateTime August27() { return {2010, 8, 27, 14, 5, 33}; }

MeasurementRecord SampleRecord(int index) {
  MeasurementRecord record;
  record.ndev = 12345;
  record.mode = 1 + index % 48;
  record.chan = 1 + index % 5;
  record.unit = "мг/дм³";
  record.ion = "NO3-";
  record.value = std::to_string(index) + ",25";
  record.t = "21,5°C";
  record.dev_time = "14:05:33";
  record.dev_date = "27.08.10";
  record.time = "14:05:34";
  record.date = "27.08.10";
  record.note = "  ";
  return record;
}

void MakeMeasurementFile(const std::string& path, int rows) {
  CreateTableFile(path, MeasurementFieldDefinitions(), 3)->Close();
  MeasurementTable table;
  table.Open(path);
  for (int i = 0; i < rows; ++i) AppendMeasurement(table, SampleRecord(i));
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
