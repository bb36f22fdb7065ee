// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/csv_text.h"

#include <charconv>
#include <cstdio>

#include "export/grid_scan.h"
#include "export/numeric_table.h"

namespace ionlog {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

void AppendText(std::string& out, std::string_view text, char separator) {
  const bool formula_like = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) !=
                                                 std::string_view::npos;
  const bool quoted = formula_like || text.find_first_of(std::string{separator, '"', '\r', '\n'}) !=
                                          std::string_view::npos;
  if (quoted) out += '"';
  if (formula_like) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quoted) out += '"';
}

void AppendNumber(std::string& out, double number, std::string_view decimal) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  for (const char* c = digits; c != end; ++c) {
    if (*c == '.') {
      out += decimal;
    } else {
      out += *c;
    }
  }
}

void AppendMoment(std::string& out, const NumericCell& cell) {
  const auto seconds = cell.time_of_day.count();
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                                   static_cast<int>(cell.date.year()),
                                   static_cast<unsigned>(cell.date.month()),
                                   static_cast<unsigned>(cell.date.day()),
                                   static_cast<long long>(seconds / 3600),
                                   static_cast<long long>(seconds / 60 % 60),
                                   static_cast<long long>(seconds % 60));
  out.append(text, static_cast<std::size_t>(length));
}

void AppendCell(std::string& out, const NumericCell& cell, char separator,
                std::string_view decimal) {
  switch (cell.kind) {
    case NumericCell::Kind::kEmpty:
      break;
    case NumericCell::Kind::kText:
      AppendText(out, cell.text, separator);
      break;
    case NumericCell::Kind::kInteger:
      out += std::to_string(cell.integer);
      break;
    case NumericCell::Kind::kNumber:
      AppendNumber(out, cell.number, decimal);
      break;
    case NumericCell::Kind::kMoment:
      AppendMoment(out, cell);
      break;
  }
}

}  // namespace

void WriteCsvText(const MeasurementTable& table, std::string_view decimal_separator,
                  const std::function<void(std::string_view piece)>& sink) {
  const char separator = decimal_separator == "," ? ';' : ',';
  std::string text(kByteOrderMark);
  const auto& titles = NumericColumnTitles();
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i > 0) text += separator;
    AppendText(text, titles[i], separator);
  }
  text += kLineEnd;
  ScanNumericRows(table, [&](std::span<const NumericCell> cells) {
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
