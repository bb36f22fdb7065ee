// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/measurements.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/measurement_fields.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "storage/table_file.h"
#include "support/eventually.h"

namespace ionlog::test {

// Builds sample rows, writes them to data files and checks what has reached the disk.
// MakeMeasurementFile stores rows through a MeasurementTable, while NoteInFile reads the raw bytes
// and works out the position itself, independent of the storage code's reading.
// WaitUntilReadersSeeEveryRow compares the open table's count with that of a separate reader.
MeasurementRecord SampleMeasurement(int index) {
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
  for (int i = 0; i < rows; ++i) AppendMeasurement(table, SampleMeasurement(i));
  table.Close();
}

std::string NoteInFile(const std::string& path, int n) {
  // A new data file: a 32-byte header, 32 bytes per field, the header's end
  // mark; each record starts with its deletion flag.
  std::size_t header = 32 + 32 * kMeasurementFields.size() + 1;
  // Starts at 1 for the deletion flag; during the loop it is the offset of the current field, and
  // after it the length of a whole record.
  std::size_t record = 1;
  std::size_t note_at = 0;
  std::size_t note_width = 0;
  for (const MeasurementField& field : kMeasurementFields) {
    if (field.text == &MeasurementRecord::note) {
      note_at = record;
      note_width = std::size_t(field.width);
    }
    record += std::size_t(field.width);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Records count from 1: n = 1 adds no record length to the header, n = 2 adds one.
  const std::size_t at = header + record * std::size_t(n - 1) + note_at;
  if (bytes.size() < at + note_width) return "no such record";
  std::string note = bytes.substr(at, note_width);
  // For a NOTE of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  note.erase(note.find_last_not_of(' ') + 1);
  return note;
}

void WaitUntilReadersSeeEveryRow(const MeasurementTable& table) {
  const bool seen = Eventually([&table] {
    // The file is opened anew for each check, so the count is what a newcomer would find.
    return OpenTableFile(table.Path(), OpenMode::kReadOnly)->CountRecords() == table.RecordCount();
  });
  if (!seen) throw std::runtime_error("readers never saw every row of " + table.Path());
}

}  // namespace ionlog::test
