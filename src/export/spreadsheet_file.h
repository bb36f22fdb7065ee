// Writing the spreadsheet document to its ".xls" file.
#pragma once

#include <string>
#include <string_view>

namespace ionlog {

// Creates the file at path (narrow encoding), replacing any file of that name,
// and writes text into it unchanged. A file that cannot be created throws
// std::runtime_error "Unable to create file "<path>"" with nothing written; a
// failed or short write (a full disk) throws "Error while writing occurred.
// (Disk full?)" rather than passing for a saved document.
void WriteSpreadsheetFile(const std::string& path, std::string_view text);

}  // namespace ionlog
