// SPDX-License-Identifier: GPL-3.0-or-later
// Numeric rows as a CSV file for a spreadsheet program: UTF-8 behind a byte
// order mark (so that Excel reads Cyrillic), CR LF line ends, fields quoted
// where they must be. Numbers carry the user's decimal separator, and the fields are then parted by ";" where that
// separator is a comma (as Excel expects in such a locale), by "," elsewhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "export/numeric_table.h"

namespace ionlog {

// Hands the whole CSV text of the rows (their titles first) to sink, in
// order, in pieces of about a megabyte, as the rows are scanned. A text cell that a spreadsheet would take for a
// formula (starting with "=", "+", "-", "@", TAB or CR) is written behind an
// apostrophe, so that opening the file runs nothing.
void WriteCsvText(const NumericRows& rows, std::string_view decimal_separator,
                  const std::function<void(std::string_view piece)>& sink);

}  // namespace ionlog
