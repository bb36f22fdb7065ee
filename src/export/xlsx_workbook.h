// SPDX-License-Identifier: GPL-3.0-or-later
// The table as an Office Open XML workbook (.xlsx), made by libxlsxwriter:
// typed cells (integers, numbers, dates with times) that a spreadsheet program
// takes for numbers without asking.
#pragma once

#include <stdexcept>
#include <string>

#include "storage/measurement_table.h"

namespace ionlog {

// The library could not make the workbook; the message is its reason.
class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the workbook of the table's live rows to the file at path (narrow
// encoding), replacing it: a bold title row that stays in view, one row per
// live record with the numeric table's cells. A table that outgrows a
// worksheet (1,048,575 rows under the titles) goes on in a next one. Throws
// XlsxError when the library fails; a table error propagates.
void WriteXlsxWorkbook(const std::string& path, const MeasurementTable& table);

}  // namespace ionlog
