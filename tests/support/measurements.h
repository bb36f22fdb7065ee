// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements and data files for tests: one sample row builder and a data-file
// host that records what storage tells the window.
#pragma once

#include <string>
#include <vector>

#include "common/measurement_record.h"
#include "files/data_file_controller.h"
#include "storage/measurement_table.h"

namespace ionlog::test {

// A polled measurement as the acquisition builds it: serial 12345, mode
// 1 + index % 48, channel 1 + index % 5, a Cyrillic unit, VALUE "<index>,25",
// the degree sign, both clocks, and the two blanks of a polled row's NOTE.
// Tests that need other texts change the fields they are about.
MeasurementRecord SampleMeasurement(int index);

// Creates the measurement table at path with rows sample rows.
void MakeMeasurementFile(const std::string& path, int rows);

// NOTE of record n (from 1) as the measurement data file at path holds it,
// deleted or not, without its trailing blanks; "no such record" past the end.
std::string NoteInFile(const std::string& path, int n);

// Waits until a reader in another process sees every row the open table has
// stored: the header's count follows the rows within a second.
void WaitUntilReadersSeeEveryRow(const MeasurementTable& table);

// Records the window titles and keeps the DB setting and program folder.
class RecordingDataFileHost : public DataFileHost {
 public:
  void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
  std::string SettingDb() const override { return db; }
  void SetSettingDb(const std::string& path) override { db = path; }
  std::string ProgramFolder() const override { return program_folder; }
  std::string DocumentsFolder() const override { return documents_folder; }

  // The last title set, empty before any.
  std::string Title() const { return titles.empty() ? std::string() : titles.back(); }

  std::vector<std::string> titles;
  std::string db;
  std::string program_folder;
  std::string documents_folder;
};

}  // namespace ionlog::test
