// SPDX-License-Identifier: GPL-3.0-or-later
// Numeric rows as an Office Open XML workbook (.xlsx), made by libxlsxwriter:
// typed cells (integers, numbers, dates with times) that a spreadsheet program
// takes for numbers without asking.
#pragma once

#include <stdexcept>
#include <string>

#include "export/numeric_table.h"

namespace ionlog {

// The library could not make the workbook; the message is its reason.
class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the workbook of the rows to the file at path (narrow encoding),
// replacing it: a bold title row that stays in view, then the rows' cells,
// written to the file as they are scanned. Rows that outgrow a worksheet
// (1,048,575 under the titles) go on in a next one. Throws XlsxError when the
// library fails; an error of the rows' source propagates.
void WriteXlsxWorkbook(const std::string& path, const NumericRows& rows);

}  // namespace ionlog
