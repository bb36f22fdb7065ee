// The current data file: New, Open, Close, the dBase copy, and the append of
// a measurement.
#include "storage/data_files.h"

#include <cstdio>
#include <memory>
#include <utility>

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
  auto number = [](const char* name) { return FieldDef{name, FieldRequest::kFloat, 5, {}}; };
  auto text = [](const char* name, int width) {
    return FieldDef{name, FieldRequest::kText, width, {}};
  };
  return {number("N"),         number("NDEV"),      number("MODE"),    number("CHAN"),
          text("UNIT", 25),    text("ION", 25),     text("VALUE", 25), text("T", 25),
          text("DEV_TIME", 8), text("DEV_DATE", 8), text("TIME", 8),   text("DATE", 8),
          text("NOTE", 255)};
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
  const std::pair<const char*, const std::string*> texts[] = {
      {"UNIT", &record.unit}, {"ION", &record.ion},           {"VALUE", &record.value},
      {"T", &record.t},       {"DEV_TIME", &record.dev_time}, {"DEV_DATE", &record.dev_date},
      {"TIME", &record.time}, {"DATE", &record.date},         {"NOTE", &record.note}};
  const std::pair<const char*, int> numbers[] = {
      {"NDEV", record.ndev}, {"MODE", record.mode}, {"CHAN", record.chan}};
  table.Last();  // throws on a closed table
  // A half-written row must never reach the file: every field first.
  auto require = [&table](const char* name) {
    if (table.FieldIndex(name) < 0) throw FieldNotFound(name);
  };
  for (const char* name : {"N", "NDEV", "MODE", "CHAN"}) require(name);
  for (const auto& [name, text] : texts) {
    if (!text->empty()) require(name);
  }
  std::int64_t last_n = table.FieldIntegerAt(1);  // 0 without live rows
  table.Append();
  try {
    table.SetField("N", last_n + 1);
    for (const auto& [name, value] : numbers) table.SetField(name, std::int64_t{value});
    for (const auto& [name, text] : texts) {
      if (!text->empty()) table.SetField(name, *text);
    }
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

}  // namespace ionlog
