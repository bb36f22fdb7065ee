// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the data files: which file is current, as the window
// title and the setting DB show it, and where automatic data files go. The
// window and the command line each give it a host. GUI thread only.
#pragma once

#include <string>

#include "common/local_clock.h"
#include "storage/measurement_table.h"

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
  // The user's documents folder as the platform names it, narrow encoding:
  // where automatic data files go when the program's folder cannot be written.
  virtual std::string DocumentsFolder() const = 0;
};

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
// The dBase copy of the live rows at path (narrow encoding), made the current
// data file, DB and title; with no table open, of the file DB names. The
// current data file itself is refused before anything is written; when the
// copy fails, the current file stays open and title and DB stay.
void SaveTableCopy(MeasurementTable& table, DataFileHost& host, const std::string& path);

}  // namespace ionlog
