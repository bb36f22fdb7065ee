// The current data file: New, Open, Close, the dBase copy, and the append of
// a measurement.
#include "storage/data_files.h"

#include <cstdio>
#include <memory>
#include <span>

#include "common/measurement_fields.h"

#include "platform/file_system.h"

namespace ionlog {
namespace {

constexpr char kTitlePrefix[] = "Чтение данных - ";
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
std::string AutomaticFolder(const std::string& program_folder, const std::string& folder_name) {
  std::string beside_program = JoinPath(program_folder, folder_name);
  MakeDirectory(beside_program);  // it may exist already
  if (IsWritableDirectory(beside_program)) return beside_program;
  std::string in_documents = JoinPath(DocumentsFolder(), folder_name);
  MakeFolders(in_documents);
  if (IsWritableDirectory(in_documents)) return in_documents;
  return beside_program;  // creating the file there reports the error
}

std::unique_ptr<TableFile> CreateAutomaticDataFile(const std::string& folder, int level,
                                                   std::uint8_t language) {
  for (int number = 1; number <= kMaxAutomaticFiles; ++number) {
    std::string path = JoinPath(folder, "DATA " + std::to_string(number) + ".DBF");
    if (auto file = CreateTableFile(path, MeasurementFieldDefinitions(), level, language,
                                    CreateMode::kNew)) {
      return file;
    }
  }
  throw TableError("Unable to open file \"" + JoinPath(folder, "DATA 1.DBF") + "\"");
}

}  // namespace

std::vector<FieldDef> MeasurementFieldDefinitions() {
  std::vector<FieldDef> fields;
  for (const MeasurementField& field : kMeasurementFields) {
    fields.push_back({std::string(field.name),
                      field.type == 'N' ? FieldRequest::kFloat : FieldRequest::kText, field.width,
                      field.decimals});
  }
  return fields;
}

std::string ToNarrowPath(std::string_view name) {
  std::string path = ToSystemCodePage(name);
  for (char& c : path) {
    if (IsSeparator(c)) c = kFolderSeparator;
  }
  return path;
}

std::string ToUtf8Path(std::string_view path) { return FromSystemCodePage(path); }

std::string AutomaticFolderName(const LocalDateTime& now) {
  char name[64];
  std::snprintf(name, sizeof name, "Data %02d %02d %04d %02d %02d %02d", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  return name;
}

void NewDataFile(MeasurementTable& table, DataFileHost& host, const std::string& name) {
  std::unique_ptr<TableFile> file;
  if (name.empty()) {
    std::string folder = AutomaticFolder(host.ProgramFolder(), AutomaticFolderName(LocalNow()));
    table.Close();
    file = CreateAutomaticDataFile(folder, table.Level(), table.LanguageId());
  } else {
    std::string path = ToNarrowPath(name);
    table.Close();
    file = CreateTableFile(path, MeasurementFieldDefinitions(), table.Level(), table.LanguageId());
  }
  const std::string path = file->Path();
  try {
    file->Close();
    OpenDataFile(table, host, ToUtf8Path(path));
  } catch (...) {
    file.reset();
    RemoveFile(path);
    throw;
  }
}

void OpenDataFile(MeasurementTable& table, DataFileHost& host, const std::string& name) {
  table.Close();
  std::string path = ToNarrowPath(name);
  if (!PathExists(path) || IsDirectory(path)) {
    host.SetWindowTitle(" ");
    return;
  }
  table.Open(path);
  host.SetSettingDb(path);
  host.SetWindowTitle(kTitlePrefix + name);
}

void CloseDataFile(MeasurementTable& table) { table.Close(); }

void SaveTableCopy(MeasurementTable& table, DataFileHost& host, const std::string& path) {
  if (!table.IsOpen()) table.Open(host.SettingDb());
  // Replacing the open file would empty it: refuse before writing anything.
  if (table.IsOpenFile(path)) throw TableError("Unable to open file \"" + path + "\"");
  table.CopyLiveRowsTo(path);
  const std::string current = table.Path();
  table.Close();
  try {
    OpenDataFile(table, host, ToUtf8Path(path));
  } catch (...) {
    // The copy is complete but cannot be opened: keep working on the current
    // file, which the title and DB still name.
    try {
      table.Open(current);
    } catch (const std::exception&) {
    }
    throw;
  }
}

void AppendMeasurement(MeasurementTable& table, const MeasurementRecord& record) {
  table.Last();  // throws on a closed table
  const std::span<const int> positions = table.MeasurementFieldPositions();
  // A half-written row must never reach the file: every field first.
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i) {
    const MeasurementField& field = kMeasurementFields[i];
    const bool stored = field.text == nullptr || !(record.*field.text).empty();
    if (stored && positions[i] == 0) throw FieldNotFound(field.name);
  }
  const int n = positions[RowNumberFieldIndex()];
  const std::int64_t last_n = table.FieldIntegerAt(n);  // 0 without live rows
  table.Append();
  try {
    for (std::size_t i = 0; i < kMeasurementFields.size(); ++i) {
      const MeasurementField& field = kMeasurementFields[i];
      if (field.IsRowNumber()) {
        table.SetFieldAt(n, last_n + 1);
      } else if (field.number != nullptr) {
        table.SetFieldAt(positions[i], std::int64_t{record.*field.number});
      } else if (!(record.*field.text).empty()) {
        table.SetFieldAt(positions[i], record.*field.text);
      }
    }
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

}  // namespace ionlog
