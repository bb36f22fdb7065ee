// SPDX-License-Identifier: GPL-3.0-or-later
// The table as a CSV file for a spreadsheet program: UTF-8 behind a byte order
// mark (so that Excel reads Cyrillic), CR LF line ends, fields quoted where
// they must be. The cells are those of the numeric table; numbers carry the
// user's decimal separator, and the fields are then parted by ";" where that
// separator is a comma (as Excel expects in such a locale), by "," elsewhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "storage/measurement_table.h"

namespace ionlog {

// Hands the whole CSV text of the table's live rows to sink, in order, in
// pieces of about a megabyte. A text cell that a spreadsheet would take for a
// formula (starting with "=", "+", "-", "@", TAB or CR) is written behind an
// apostrophe, so that opening the file runs nothing.
void WriteCsvText(const MeasurementTable& table, std::string_view decimal_separator,
                  const std::function<void(std::string_view piece)>& sink);

}  // namespace ionlog
