#include "export/spreadsheet_file.h"

#include <stdexcept>

#include "storage/file_io.h"

namespace ionlog {

void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text,
                          const MeasurementTable& source) {
  const std::runtime_error unable("Unable to create file \"" + path + "\"");
  // Replacing the data file would destroy it and the rows still to come.
  if (source.IsOpenFile(path)) throw unable;
  ReplacementFile file;
  if (file.Open(path) != 0) throw unable;
  try {
    text.WriteTo([&file](std::string_view piece) { file.Write(piece); });
    file.Commit();
  } catch (const IoError&) {
    throw std::runtime_error("Error while writing occurred. (Disk full?)");
  }
}

}  // namespace ionlog
