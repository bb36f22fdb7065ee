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

int RunExport(const std::vector<std::string>& args);

const CliCommand kExport{"export", "export FILE.dbf OUT.xls",
                         "write the table as an XML Spreadsheet 2003 document (OUT is replaced)",
                         &RunExport};
const CliRegistrar kExportRegistrar(kExport);

int RunExport(const std::vector<std::string>& args) {
  const CliArgs parsed = ParseCliArgs(args, {});
  if (parsed.help) {
    PrintUsage(kExport);
    return 0;
  }
  if (parsed.positional.size() != 2) throw CliUsageError("expected FILE.dbf and OUT.xls");
  MeasurementTable table;
  table.Open(ToNarrowPath(parsed.positional[0]), OpenMode::kReadOnly);
  // The window's Save does nothing here; a script should learn that no file was made.
  if (!HasRecords(table)) throw std::runtime_error("the table has no records: nothing to export");
  WriteSpreadsheetFile(ToNarrowPath(parsed.positional[1]), DefaultGridColumns(), table);
  return 0;
}

}  // namespace
}  // namespace ionlog::cli
