// The table as an XML Spreadsheet 2003 document, as "Save as" writes it to an
// ".xls" file and `ionlog-cli export` produces it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/grid_column.h"
#include "storage/measurement_table.h"

namespace ionlog {

// The fixed blocks before the table and after it (CR line ends, ASCII).
extern const std::string_view kSpreadsheetHeader;
extern const std::string_view kSpreadsheetTrailer;

// The whole document: header, a table of the visible columns in display order
// with their widths, a bold title row, one row per live record with a cell per
// visible column bound to a field, and the trailer. Every cell is a string;
// texts pass through AppendXmlText. ExpandedRowCount is the record count (rows
// marked deleted included) plus one. Returns "" when there is nothing to export
// (table closed or without records). View updates are suspended during the scan
// and the cursor ends on the first row, also when a table error ends the build,
// which then propagates and the partial text is dropped.
std::string BuildSpreadsheetText(const std::vector<GridColumn>& columns, MeasurementTable& table);

}  // namespace ionlog
