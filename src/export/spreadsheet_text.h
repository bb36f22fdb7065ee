// SPDX-License-Identifier: GPL-3.0-or-later
// The table as an XML Spreadsheet 2003 document, as "Save as" writes it to an
// ".xls" file and `ionlog-cli export` produces it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/grid_column.h"
#include "storage/measurement_table.h"

namespace ionlog {

// The fixed blocks before the table and after it (CR line ends, ASCII).
extern const std::string_view kSpreadsheetHeader;
extern const std::string_view kSpreadsheetTrailer;

// A document as it was when it was built. It keeps its cell texts compactly
// and lays out the repetitive row and cell markup only while it is written out:
// the whole text of a large table is several times the data file's size, and
// holding it in fresh memory would cost more than producing it.
class SpreadsheetText {
 public:
  SpreadsheetText() = default;  // nothing to export

  bool empty() const { return head_.empty(); }
  std::size_t size() const { return size_; }  // bytes of the whole text

  // Hands the whole text to sink, in order, in pieces of about a megabyte.
  void WriteTo(const std::function<void(std::string_view piece)>& sink) const;
  std::string Text() const;  // the whole text in one string

 private:
  friend SpreadsheetText BuildSpreadsheetText(const std::vector<GridColumn>& columns,
                                              const MeasurementTable& table);
  std::string head_;   // the header block up to the end of the title row
  std::string cells_;  // data-cell texts, already XML, row by row, each behind its length
  std::size_t rows_ = 0;
  std::size_t cells_per_row_ = 0;
  std::size_t size_ = 0;
};

// The whole document: header, a table of the visible columns in display order
// with their widths, a bold title row, one row per live record with a cell per
// visible column bound to a field, and the trailer. Every cell is a string;
// texts pass through AppendXmlText. ExpandedRowCount is the record count (rows
// marked deleted included) plus one. Empty when there is nothing to export
// (table closed or without records). The rows are read without moving the
// cursor; a table error ends the build and propagates.
SpreadsheetText BuildSpreadsheetText(const std::vector<GridColumn>& columns,
                                     const MeasurementTable& table);

// The same document handed to sink in order, in pieces of about a megabyte, as
// the rows are read: for writing a table of any size with memory that does not
// grow with it. Nothing when there is nothing to export.
void WriteSpreadsheetText(const std::vector<GridColumn>& columns, const MeasurementTable& table,
                          const std::function<void(std::string_view piece)>& sink);

}  // namespace ionlog
