// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli export FILE.dbf OUT: what "Save as" writes, in the form OUT's
// extension names: the XML spreadsheet with the default grid columns (".xls"
// and any other), the .xlsx workbook or the CSV file (the user's decimal
// separator), written as the rows are read. FILE.dbf is only read: no lock,
// nothing written, so it may be read-only or in use by the window or a running poll.
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "export/grid_column.h"
#include "export/grid_scan.h"
#include "export/spreadsheet_file.h"
#include "platform/regional.h"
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
  command.add_option("OUT", options.out,
                     "the file to write: OUT.xlsx a workbook, OUT.csv a CSV file, any other "
                     "name the XML spreadsheet")
      ->required();
}

int RunExport(const ExportOptions& options) {
  MeasurementTable table;
  table.Open(ToNarrowPath(options.file), OpenMode::kReadOnly);
  // The window's Save does nothing here; a script should learn that no file was made.
  if (!HasRecords(table)) throw std::runtime_error("the table has no records: nothing to export");
  const std::string out = ToNarrowPath(options.out);
  switch (ExportFormOf(out)) {
    case ExportForm::kXlsx:
      WriteXlsxFile(out, table);
      break;
    case ExportForm::kCsv:
      WriteCsvFile(out, table, UserDecimalSeparator());
      break;
    case ExportForm::kXmlSpreadsheet:
      WriteSpreadsheetFile(out, DefaultGridColumns(), table);
      break;
  }
  return 0;
}

const CliRegistrar kExport(MakeCliCommand(
    "export",
    "write the table as an XML Spreadsheet 2003 document, an .xlsx workbook or a CSV file "
    "(OUT is replaced)",
    DeclareExport, RunExport));

}  // namespace
}  // namespace ionlog::cli
