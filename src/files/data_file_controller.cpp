// SPDX-License-Identifier: GPL-3.0-or-later
// New, Open, Close and the dBase copy as the window sees them: the title, the
// setting DB and the automatic data files.
#include "files/data_file_controller.h"

#include <cstdio>

#include "platform/file_system.h"
#include "storage/data_files.h"
#include "storage/table_file.h"

namespace ionlog {
namespace {

constexpr char kTitlePrefix[] = "Чтение данных - ";
constexpr char kInvalidTable[] = "Invalid DBF file.";
constexpr int kMaxAutomaticFiles = 1000;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + kFolderSeparator + name;
}

// Creates folder and the missing folders above it; errors show up later.
void MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at < folder.size(); ++at) {
    if (IsSeparator(folder[at])) MakeDirectory(folder.substr(0, at));
  }
  MakeDirectory(folder);
}

// The "Data ..." folder for a new automatic data file: beside the program,
// or in the documents folder when the program's folder cannot be written (a
// program installed for the whole system).
std::string AutomaticFolder(const DataFileHost& host, const std::string& folder_name) {
  std::string beside_program = JoinPath(host.ProgramFolder(), folder_name);
  MakeDirectory(beside_program);  // it may exist already
  if (IsWritableDirectory(beside_program)) return beside_program;
  std::string in_documents = JoinPath(host.DocumentsFolder(), folder_name);
  MakeFolders(in_documents);
  if (IsWritableDirectory(in_documents)) return in_documents;
  return beside_program;  // creating the file there reports the error
}

// Creates the first free "DATA n.DBF" in folder and makes it current.
std::string CreateAutomaticDataFile(MeasurementTable& table, const std::string& folder) {
  for (int number = 1; number <= kMaxAutomaticFiles; ++number) {
    std::string path = JoinPath(folder, "DATA " + std::to_string(number) + ".DBF");
    if (CreateDataFile(table, path, CreateMode::kNew)) return path;
  }
  throw TableError("Unable to open file \"" + JoinPath(folder, "DATA 1.DBF") + "\"");
}

// The data file at path (named name for the operator) is current.
void ShowCurrent(DataFileHost& host, const std::string& path, const std::string& name) {
  host.SetSettingDb(path);
  host.SetWindowTitle(kTitlePrefix + name);
}

}  // namespace

std::string AutomaticFolderName(const LocalDateTime& now) {
  char name[64];
  std::snprintf(name, sizeof name, "Data %02d %02d %04d %02d %02d %02d", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  return name;
}

void NewDataFile(MeasurementTable& table, DataFileHost& host, const std::string& name) {
  std::string path;
  if (name.empty()) {
    const std::string folder = AutomaticFolder(host, AutomaticFolderName(LocalNow()));
    path = CreateAutomaticDataFile(table, folder);
  } else {
    path = ToNarrowPath(name);
    CreateDataFile(table, path);
  }
  ShowCurrent(host, path, path);
}

void OpenDataFile(MeasurementTable& table, DataFileHost& host, const std::string& name) {
  table.Close();
  const std::string path = ToNarrowPath(name);
  if (!PathExists(path) || IsDirectory(path)) {
    host.SetWindowTitle(" ");
    return;
  }
  try {
    table.Open(path);
  } catch (const TableError& error) {
    // The engine's words say what is wrong, not with which file.
    if (error.what() == std::string_view(kInvalidTable))
      throw TableError(kInvalidTable + ("\n" + name));
    throw;
  }
  ShowCurrent(host, path, name);
}

void CloseDataFile(MeasurementTable& table) { table.Close(); }

void SaveTableCopy(MeasurementTable& table, DataFileHost& host, const std::string& path) {
  if (!table.IsOpen()) table.Open(host.SettingDb());
  SaveCopyAsCurrent(table, path);
  ShowCurrent(host, path, path);
}

}  // namespace ionlog
