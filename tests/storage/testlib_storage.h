// Helpers shared by the storage tests: a temporary folder, file bytes, a fixed
// clock and a recording data-file host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "storage/data_files.h"
#include "common/local_clock.h"
#include "common/measurement_record.h"

namespace ionlog::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + kFolderSeparator + name; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
std::int64_t FileSize(const std::string& path);
bool Exists(const std::string& path);

// Sets the storage clock for the lifetime of the object.
class FixedClock {
 public:
  explicit FixedClock(LocalDateTime now);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

// 27 August 2010, 14:05:33.
LocalDateTime August27();

class RecordingHost : public DataFileHost {
 public:
  void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
  std::string SettingDb() const override { return db; }
  void SetSettingDb(const std::string& path) override { db = path; }
  std::string ProgramFolder() const override { return program_folder; }

  std::string Title() const { return titles.empty() ? std::string() : titles.back(); }

  std::vector<std::string> titles;
  std::string db;
  std::string program_folder;
};

// A polled measurement as the acquisition builds it.
MeasurementRecord SampleRecord(int index);

// Creates the measurement table at path with n sample rows.
void MakeMeasurementFile(const std::string& path, int rows);

// What a second process sees of the data file at path: "opened for writing;"
// or the error of opening it for writing and ";", then "rows=N;bytes=B" as a
// read-only open and the file's bytes show it.
std::string SecondProcessView(const std::string& path);
// The data file at path after its writer was killed having reported stored
// rows: all of them and any row after them are there, numbered 1, 2, ..., and
// the file ends whole.
void ExpectRowsOfAKilledWriter(const std::string& path, std::int64_t stored);

}  // namespace ionlog::test
