// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exports to their files: the spreadsheet document (".xls"), the
// workbook (".xlsx") and the CSV file, each replacing a file of its name only
// once it is complete.
#pragma once

#include <string>
#include <vector>

#include "export/grid_column.h"
#include "export/spreadsheet_text.h"
#include "storage/measurement_table.h"

namespace ionlog {

// Writes the document's text to the file at path (narrow encoding), replacing
// any file of that name only once the text is complete (ReplacementFile): a
// failure leaves an earlier file as it was and no temporary file. A path that
// names the source table's own data file (by its name, a hard link or a
// symbolic link) is refused before anything is written with std::runtime_error
// "Unable to create file "<path>""; so is a file another program is writing, a
// read-only one, one this user may not replace or that cannot be created, the
// message followed by a line with the reason. A failed or short write (a full
// disk) or sync throws "Error while writing occurred. (Disk full?)" rather than
// passing for a saved document. When a file was there, a last line says that
// it was kept (KeptSentence).
void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text,
                          const MeasurementTable& source);
// The same for the document of table as it is now, written as its rows are
// read (WriteSpreadsheetText), so that memory does not grow with the table.
void WriteSpreadsheetFile(const std::string& path, const std::vector<GridColumn>& columns,
                          const MeasurementTable& table);

// The same for the numbers of the table ready for analysis: the .xlsx
// workbook (WriteXlsxWorkbook), and the CSV file (WriteCsvText) with the
// user's decimal separator.
void WriteXlsxFile(const std::string& path, const MeasurementTable& table);
void WriteCsvFile(const std::string& path, const MeasurementTable& table,
                  const std::string& decimal_separator);

// The forms of a table's export, and the one a file name asks for by its
// extension, in any case (".xlsx", ".csv"; anything else is the ".xls"
// document).
enum class ExportForm { kXmlSpreadsheet, kXlsx, kCsv };
ExportForm ExportFormOf(const std::string& path);

}  // namespace ionlog
