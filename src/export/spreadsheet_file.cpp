// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/spreadsheet_file.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "storage/file_io.h"
#include "storage/table_error.h"

namespace ionlog {

namespace {

using Sink = std::function<void(std::string_view piece)>;

// The line telling that the file the export would have replaced is as it was.
std::string Kept(const ReplacementFile& file, const std::string& path) {
  return file.KeepsAFile() ? "\n" + KeptSentence(path) : "";
}

// Replaces the file at path with what produce hands to its sink.
void ReplaceWith(const std::string& path, const MeasurementTable& source,
                 const std::function<void(const Sink&)>& produce) {
  const std::string unable = "Unable to create file \"" + path + "\"";
  // Replacing the data file would destroy it and the rows still to come.
  if (source.IsOpenFile(path)) throw std::runtime_error(unable);
  ReplacementFile file;
  try {
    file.Open(path);
    produce([&file](std::string_view piece) { file.Write(piece); });
    file.Commit();
  } catch (const ReplaceRefused& refused) {
    throw std::runtime_error(unable + "\n" + refused.what() + Kept(file, path));
  } catch (const IoError& failure) {
    throw TableWriteError(std::strerror(failure.code()) + Kept(file, path));
  }
}

}  // namespace

void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text,
                          const MeasurementTable& source) {
  ReplaceWith(path, source, [&text](const Sink& sink) { text.WriteTo(sink); });
}

void WriteSpreadsheetFile(const std::string& path, const std::vector<GridColumn>& columns,
                          const MeasurementTable& table) {
  ReplaceWith(path, table, [&](const Sink& sink) { WriteSpreadsheetText(columns, table, sink); });
}

}  // namespace ionlog
