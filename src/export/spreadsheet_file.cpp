// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/spreadsheet_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "export/csv_text.h"
#include "export/grid_scan.h"
#include "export/scratch_file.h"
#include "export/xlsx_workbook.h"
#include "storage/file_io.h"
#include "storage/table_error.h"

namespace ionlog {

namespace {

using Sink = std::function<void(std::string_view piece)>;

// The line telling that the file the export would have replaced is as it was.
std::string Kept(const ReplacementFile& file, const std::string& path) {
  // The leading newline puts the sentence on a line of its own; with no earlier file to speak of,
  // nothing is added.
  return file.KeepsAFile() ? "\n" + KeptSentence(path) : "";
}

// Replaces the file at path with what produce hands to its sink.
void ReplaceWith(const std::string& path, const MeasurementTable& source,
                 const std::function<void(const Sink&)>& produce) {
  const std::string unable = "Unable to create file \"" + path + "\"";
  // Replacing the data file would destroy it and the rows still to come.
  if (source.IsOpenFile(path)) throw std::runtime_error(unable);
  // Declared outside the try block so that the handlers can still ask it, through Kept, whether an
  // earlier file remains.
  ReplacementFile file;
  try {
    file.Open(path);
    produce([&file](std::string_view piece) { file.Write(piece); });
    // Reached only when produce has returned normally, so an exception halfway through never puts
    // a partial file in place. Errors of other types, such as one from reading the table, pass
    // through unchanged.
    file.Commit();
  } catch (const ReplaceRefused& refused) {
    throw std::runtime_error(unable + "\n" + refused.what() + Kept(file, path));
  } catch (const IoError& failure) {
    // The failure's code is read as an errno value, and strerror turns it into the reason shown to
    // the user.
    throw TableWriteError(std::strerror(failure.code()) + Kept(file, path));
  } catch (const XlsxError& failure) {
    throw TableWriteError(failure.what() + Kept(file, path));
  }
}

}  // namespace

void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text,
                          const MeasurementTable& source) {
  // The document was built earlier, so source serves only for the check that path is not its data
  // file.
  ReplaceWith(path, source, [&text](const Sink& sink) { text.WriteTo(sink); });
}

void WriteSpreadsheetFile(const std::string& path, const std::vector<GridColumn>& columns,
                          const MeasurementTable& table) {
  // The rows are read while the new file is being written, so a table error can arrive after many
  // pieces have gone out; Commit is then skipped.
  ReplaceWith(path, table, [&](const Sink& sink) { WriteSpreadsheetText(columns, table, sink); });
}

void WriteXlsxFile(const std::string& path, const MeasurementTable& table) {
  ReplaceWith(path, table, [&](const Sink& sink) {
    // The scratch file lives only inside this lambda: it is removed before Commit runs, and also
    // when an exception leaves early. An XlsxError from making the workbook or from copying it
    // reaches the handler in ReplaceWith.
    ScratchFile scratch(".xlsx");
    WriteXlsxWorkbook(scratch.Path().string(), TableNumericRows(table));
    CopyFileInto(scratch.Path(), sink);
  });
}

void WriteCsvFile(const std::string& path, const MeasurementTable& table,
                  const std::string& decimal_separator) {
  // Capturing by reference is enough here, because ReplaceWith runs the lambda before it returns.
  ReplaceWith(path, table,
              [&](const Sink& sink) { WriteCsvText(TableNumericRows(table), decimal_separator, sink); });
}

ExportForm ExportFormOf(const std::string& path) {
  // Only the last extension counts, so "run.csv.xlsx" is a workbook. A file named just ".csv" has
  // no extension for std::filesystem and gets the XML document.
  std::string extension = std::filesystem::path(path).extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which
  // bytes outside ASCII can be as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".xlsx") return ExportForm::kXlsx;
  if (extension == ".csv") return ExportForm::kCsv;
  return ExportForm::kXmlSpreadsheet;
}

}  // namespace ionlog
