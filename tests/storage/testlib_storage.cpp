// Helpers shared by the storage tests.
#include "testlib_storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "storage/measurement_table.h"

namespace ionlog::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ionlog-storage-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders a test made read-only must be writable again to be removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) ::chmod(entry.path().c_str(), 0755);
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
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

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

}  // namespace ionlog::test
