// The measurement data files: creating, opening, closing and copying the
// current data file, and storing a measurement in it. The window title and the
// settings value DB are reached through DataFileHost. GUI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/local_clock.h"
#include "common/measurement_record.h"
#include "storage/measurement_table.h"
#include "storage/table_file.h"

namespace ionlog {

// What the data files need of the main window and the settings.
class DataFileHost {
 public:
  virtual ~DataFileHost() = default;
  virtual void SetWindowTitle(const std::string& title) = 0;  // UTF-8
  // The settings value DB: the path of the last data file opened, narrow encoding.
  virtual std::string SettingDb() const = 0;
  virtual void SetSettingDb(const std::string& path) = 0;
  // The folder that holds the program's executable, narrow encoding.
  virtual std::string ProgramFolder() const = 0;
};

// The thirteen fields of MeasurementRecord as a new table gets them.
std::vector<FieldDef> MeasurementFieldDefinitions();

// A UTF-8 file name in the file system's narrow encoding (the system's code
// page on Windows, UTF-8 elsewhere), every "/" and "\" made the folder
// separator; and back.
std::string ToNarrowPath(std::string_view name);
std::string ToUtf8Path(std::string_view path);

// "Data DD mm yyyy hh nn ss", the folder of an automatically named data file.
std::string AutomaticFolderName(const LocalDateTime& now);

// Creates a data file with the measurement fields and makes it current. An
// empty name means "DATA 1.DBF" in a new "Data ..." folder beside the program
// (in the documents folder when the program's folder cannot be written); a
// file there already is never touched: "DATA 2.DBF", ... is taken instead.
// A chosen file that exists is replaced. On failure no table is open, the
// title is unchanged and whatever this call created or emptied is removed.
void NewDataFile(MeasurementTable& table, DataFileHost& host, const std::string& name);
// Makes an existing data file current, stores it in DB and sets the title.
// A missing file: title " ", no table, DB unchanged, no error.
void OpenDataFile(MeasurementTable& table, DataFileHost& host, const std::string& name);
// Closes the current table; title and DB stay.
void CloseDataFile(MeasurementTable& table);
// Writes the live rows into a new dBase III file at path (narrow encoding),
// which then becomes the current data file; the former file is unchanged.
// Refuses the current data file itself before writing anything. When the
// copy fails, the current file stays open; an incomplete copy is removed.
void SaveTableCopy(MeasurementTable& table, DataFileHost& host, const std::string& path);
// Stores a measurement as a new last row numbered one above the last row's N.
// Every field it needs is checked first: a file lacking one throws
// FieldNotFound and is not written.
void AppendMeasurement(MeasurementTable& table, const MeasurementRecord& record);

}  // namespace ionlog
