// SPDX-License-Identifier: GPL-3.0-or-later
// Creating a data file, the dBase copy, and the append of a measurement.
#include "storage/data_files.h"

#include <memory>
#include <span>

#include "common/measurement_fields.h"
#include "platform/file_system.h"

namespace ionlog {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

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
  std::string path(name);
  for (char& c : path) {
    if (IsSeparator(c)) c = kFolderSeparator;
  }
  return path;
}

bool CreateDataFile(MeasurementTable& table, const std::string& path, CreateMode mode) {
  table.Close();
  const bool replaces = PathExists(path);
  std::unique_ptr<TableFile> file =
      CreateTableFile(path, MeasurementFieldDefinitions(), table.Level(), table.LanguageId(), mode);
  if (!file) return false;
  try {
    file->Close();
    table.Open(path);
  } catch (...) {
    file.reset();
    // A file it replaced is gone already: the empty table stays in its place.
    if (!replaces) RemoveFile(path);
    throw;
  }
  return true;
}

void SaveCopyAsCurrent(MeasurementTable& table, const std::string& path) {
  // Replacing the open file would empty it: refuse before writing anything.
  if (table.IsOpenFile(path)) throw TableError("Unable to open file \"" + path + "\"");
  table.CopyLiveRowsTo(path);
  const std::string current = table.Path();
  table.Close();
  try {
    table.Open(path);
  } catch (...) {
    // The copy is complete but cannot be opened: keep working on the
    // current file.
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
