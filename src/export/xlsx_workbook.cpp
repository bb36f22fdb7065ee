// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/xlsx_workbook.h"

#include <xlsxwriter.h>

#include <array>
#include <memory>
#include <span>
#include <utility>

#include "export/numeric_table.h"
#include "export/xml_text.h"

namespace ionlog {

namespace {

// Streams typed cells row by row into a libxlsxwriter workbook. WriteXlsxWorkbook owns a Workbook
// for the length of one scan: every scanned row passes through Add, which starts a worksheet when
// needed and hands each cell to Write. Close must come last, since finishing the file is where the
// library reports that it could not be written. Library error codes become XlsxError through
// Check.
constexpr lxw_row_t kRowsPerSheet = LXW_ROW_MAX - 1;  // below the title row
constexpr std::array<double, kNumericColumnCount> kWidths = {7, 10, 10, 7, 10, 12,
                                                             12, 12, 19, 19, 40};

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) throw XlsxError(lxw_strerror(error));
}

class Workbook {
 public:
  // Keeps a reference to the titles, which must outlive the object because every new sheet writes
  // them again.
  Workbook(const std::string& path, const NumericTitles& titles) : titles_(titles) {
    lxw_workbook_options options{};
    // In this mode a finished row can't be revisited, so rows must be written top to bottom.
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    // Lets the file and its parts grow past the 4 GB limit of plain ZIP.
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (!book_) throw XlsxError(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE));
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    format_set_text_wrap(bold_);
    integer_ = workbook_add_format(book_);
    format_set_num_format(integer_, "0");
    moment_ = workbook_add_format(book_);
    format_set_num_format(moment_, "dd.mm.yyyy hh:mm:ss");
  }
  // Runs with book_ still set when an exception cut the work short; the result is ignored because
  // a destructor must not throw.
  ~Workbook() {
    if (book_) workbook_close(book_);  // after a failure: the file is discarded anyway
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void Add(std::span<const NumericCell> cells) {
    // row_ is the zero-based row to write next. The last one a sheet takes is 1,048,575, so at
    // 1,048,576 the row goes to row 1 of a new sheet.
    if (!sheet_ || row_ == kRowsPerSheet + 1) NewSheet();
    for (std::size_t i = 0; i < cells.size(); ++i) Write(static_cast<lxw_col_t>(i), cells[i]);
    ++row_;
  }

  void Close() {
    // A scan without rows still yields a sheet with its titles.
    if (!sheet_) NewSheet();
    // workbook_close frees the book even when it fails, so the pointer is cleared before Check can
    // throw; otherwise the destructor would close it twice.
    lxw_workbook* book = std::exchange(book_, nullptr);
    Check(workbook_close(book));
  }

 private:
  void NewSheet() {
    // Sheet names must differ within a workbook: the first has no number, the second ends in " 2".
    const std::string name = "Измерения" + (sheets_ == 0 ? "" : " " + std::to_string(sheets_ + 1));
    ++sheets_;
    sheet_ = workbook_add_worksheet(book_, name.c_str());
    if (!sheet_) throw XlsxError("the workbook cannot take another worksheet");
    for (std::size_t i = 0; i < kWidths.size(); ++i) {
      const auto column = static_cast<lxw_col_t>(i);
      Check(worksheet_set_column(sheet_, column, column, kWidths[i], nullptr));
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    for (std::size_t i = 0; i < titles_.size(); ++i) {
      Check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(i),
                                   std::string(titles_[i]).c_str(), bold_));
    }
    row_ = 1;
  }

  void Write(lxw_col_t column, const NumericCell& cell) {
    switch (cell.kind) {
      case NumericCell::Kind::kEmpty:
        // Nothing is written, but the caller's index still advances, so later cells keep their
        // columns.
        return;
      case NumericCell::Kind::kText:
        text_.clear();
        // Control characters, NUL among them, become U+FFFD here, so c_str() can't cut the text
        // short.
        AppendXmlCharacters(text_, cell.text);
        Check(worksheet_write_string(sheet_, row_, column, text_.c_str(), nullptr));
        return;
      case NumericCell::Kind::kInteger:
        // A sheet stores numbers as doubles, so integers are exact up to 2^53.
        Check(worksheet_write_number(sheet_, row_, column, static_cast<double>(cell.integer),
                                     integer_));
        return;
      case NumericCell::Kind::kNumber:
        Check(worksheet_write_number(sheet_, row_, column, cell.number, nullptr));
        return;
      case NumericCell::Kind::kMoment: {
        // Seconds since midnight: 45296 gives 12 h, 754 % 60 = 34 min and 56 s.
        const auto seconds = cell.time_of_day.count();
        lxw_datetime moment{static_cast<int>(cell.date.year()),
                            static_cast<int>(static_cast<unsigned>(cell.date.month())),
                            static_cast<int>(static_cast<unsigned>(cell.date.day())),
                            static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                            static_cast<double>(seconds % 60)};
        Check(worksheet_write_datetime(sheet_, row_, column, &moment, moment_));
        return;
      }
    }
  }

  const NumericTitles& titles_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* integer_ = nullptr;
  lxw_format* moment_ = nullptr;
  lxw_row_t row_ = 0;
  int sheets_ = 0;
  std::string text_;
};

}  // namespace

void WriteXlsxWorkbook(const std::string& path, const NumericRows& rows) {
  Workbook book(path, rows.titles);
  rows.scan([&book](std::span<const NumericCell> cells) { book.Add(cells); });
  book.Close();
}

}  // namespace ionlog
