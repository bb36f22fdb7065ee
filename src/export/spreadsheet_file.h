// Writing the spreadsheet document to its ".xls" file.
#pragma once

#include <string>

#include "export/spreadsheet_text.h"

namespace ionlog {

// Creates the file at path (narrow encoding), replacing any file of that name,
// and writes the document's text into it. A file that cannot be created throws
// std::runtime_error "Unable to create file "<path>"" with nothing written; a
// failed or short write (a full disk) throws "Error while writing occurred.
// (Disk full?)" rather than passing for a saved document.
void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text);

}  // namespace ionlog
