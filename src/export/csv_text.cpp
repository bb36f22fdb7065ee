// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/csv_text.h"

#include "export/grid_scan.h"
#include "export/numeric_table.h"

namespace ionlog {

namespace {

// Turns titles and scanned rows into CSV, collected in one buffer that goes to the sink piece by
// piece. Titles and text cells pass through AppendText for quoting, while other cells are written
// by AppendNumericCellText and bypass it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

void AppendText(std::string& out, std::string_view text, char separator) {
  const bool formula_like = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) !=
                                                 std::string_view::npos;
  const bool quoted = formula_like || text.find_first_of(std::string{separator, '"', '\r', '\n'}) !=
                                          std::string_view::npos;
  if (quoted) out += '"';
  // The apostrophe goes inside the quotes: =A"1 is written as "'=A""1".
  if (formula_like) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quoted) out += '"';
}

void AppendCell(std::string& out, const NumericCell& cell, char separator,
                std::string_view decimal) {
  // Because only text is checked for a formula start, a negative number gets no apostrophe and
  // stays a number.
  if (cell.kind == NumericCell::Kind::kText) {
    AppendText(out, cell.text, separator);
  } else {
    AppendNumericCellText(out, cell, decimal);
  }
}

}  // namespace

void WriteCsvText(const NumericRows& rows, std::string_view decimal_separator,
                  const std::function<void(std::string_view piece)>& sink) {
  // Numeric cells are not quoted here, so the separator must differ from a decimal comma: 1,5 and
  // 2 become 1,5;2.
  const char separator = decimal_separator == "," ? ';' : ',';
  std::string text(kByteOrderMark);
  const auto& titles = rows.titles;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i > 0) text += separator;
    AppendText(text, titles[i], separator);
  }
  text += kLineEnd;
  rows.scan([&](std::span<const NumericCell> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += separator;
      AppendCell(text, cells[i], separator, decimal_separator);
    }
    text += kLineEnd;
    if (text.size() >= kPieceSize) {
      sink(text);
      text.clear();
    }
  });
  sink(text);
}

}  // namespace ionlog
