// Writing the spreadsheet document to its ".xls" file.
#pragma once

#include <string>

#include "export/spreadsheet_text.h"
#include "storage/measurement_table.h"

namespace ionlog {

// Writes the document's text to the file at path (narrow encoding), replacing
// any file of that name only once the text is complete: a failure leaves an
// earlier file as it was. A path that names the source table's own data file
// (by its name, a hard link or a symbolic link) is refused before anything is
// written, as is a file that cannot be created: std::runtime_error "Unable to
// create file "<path>"". A failed or short write (a full disk) throws "Error
// while writing occurred. (Disk full?)" rather than passing for a saved document.
void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text,
                          const MeasurementTable& source);

}  // namespace ionlog
