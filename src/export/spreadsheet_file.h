// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the spreadsheet document to its ".xls" file.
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

}  // namespace ionlog
