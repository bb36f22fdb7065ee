// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli export FILE.dbf OUT.xls: the XML spreadsheet that "Save as" writes,
// with the default grid columns, written as the rows are read. FILE.dbf is only read: no lock,
// nothing written, so it may be read-only or in use by the window or a running poll.
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "export/grid_column.h"
#include "export/grid_scan.h"
#include "export/spreadsheet_file.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"

namespace ionlog::cli {
namespace {

struct ExportOptions {
  std::string file;
  std::string out;
};

void DeclareExport(CLI::App& command, ExportOptions& options) {
  command.add_option("FILE.dbf", options.file, "the data file, only read")->required();
  command.add_option("OUT.xls", options.out, "the spreadsheet to write")->required();
}

int RunExport(const ExportOptions& options) {
  MeasurementTable table;
  table.Open(ToNarrowPath(options.file), OpenMode::kReadOnly);
  // The window's Save does nothing here; a script should learn that no file was made.
  if (!HasRecords(table)) throw std::runtime_error("the table has no records: nothing to export");
  WriteSpreadsheetFile(ToNarrowPath(options.out), DefaultGridColumns(), table);
  return 0;
}

const CliRegistrar kExport(MakeCliCommand(
    "export", "write the table as an XML Spreadsheet 2003 document (OUT is replaced)",
    DeclareExport, RunExport));

}  // namespace
}  // namespace ionlog::cli
