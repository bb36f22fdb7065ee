// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/spreadsheet_text.h"

#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "export/grid_scan.h"
#include "export/xml_text.h"

namespace ionlog {

// Workbook and Worksheet are left open here and closed by kSpreadsheetTrailer, with the table in
// between, so the two blocks must change together. HeadText refers to the styles s21 (plain) and
// s22 (bold) by these IDs, and kCellEnd names the range "Database" in each cell.
const std::string_view kSpreadsheetHeader =
    "<?xml version=\"1.0\"?>\r"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r"
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r"
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r"
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r"
    " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r"
    " <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">\r"
    "  </DocumentProperties>\r"
    " <OfficeDocumentSettings xmlns=\"urn:schemas-microsoft-com:office:office\">\r"
    "  <DownloadComponents/>\r"
    "  <LocationOfComponents HRef=\"/\"/>\r"
    " </OfficeDocumentSettings>\r"
    " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">\r"
    "  <WindowHeight>10740</WindowHeight>\r"
    "  <WindowWidth>21000</WindowWidth>\r"
    "  <WindowTopX>240</WindowTopX>\r"
    "  <WindowTopY>60</WindowTopY>\r"
    "  <RefModeR1C1/>\r"
    "  <ProtectStructure>False</ProtectStructure>\r"
    "  <ProtectWindows>False</ProtectWindows>\r"
    " </ExcelWorkbook>\r"
    " <Styles>\r"
    "  <Style ss:ID=\"Default\" ss:Name=\"Normal\">\r"
    "   <Alignment ss:Vertical=\"Bottom\"/>\r"
    "   <Borders/>\r"
    "   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\" />\r"
    "   <Interior/>\r"
    "   <NumberFormat/>\r"
    "   <Protection/>\r"
    "  </Style>\r"
    "  <Style ss:ID=\"s21\">\r"
    "   <Alignment ss:Vertical=\"Bottom\"/>\r"
    "   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\"/>\r"
    "   <NumberFormat ss:Format=\"@\"/>\r"
    "  </Style>\r"
    "  <Style ss:ID=\"s22\">\r"
    "   <Alignment ss:Vertical=\"Bottom\"/>\r"
    "   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\" ss:Bold=\"1\"/>\r"
    "   <NumberFormat ss:Format=\"@\"/>\r"
    "  </Style>\r"
    " </Styles>\r"
    " <Names>\r"
    "  <NamedRange ss:Name=\"Database\" ss:RefersTo=\"='TAVRIX ION'!R1C1:R18C13\"/>\r"
    " </Names>\r"
    " <Worksheet ss:Name=\"TAVRIX ION\">\r"
    "\r";

// Follows kTableEnd directly, and closes the Worksheet and Workbook elements that the header
// opened.
const std::string_view kSpreadsheetTrailer =
    "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">\r"
    "   <PageSetup>\r"
    "    <PageMargins x:Bottom=\"0.98\" x:Left=\"0.79\" x:Right=\"0.79\" x:Top=\"0.98\"/>\r"
    "   </PageSetup>\r"
    "   <Unsynced/>\r"
    "   <Selected/>\r"
    "   <Panes>\r"
    "    <Pane>\r"
    "     <Number>3</Number>\r"
    "     <ActiveRow>28</ActiveRow>\r"
    "     <ActiveCol>4</ActiveCol>\r"
    "    </Pane>\r"
    "   </Panes>\r"
    "   <ProtectObjects>False</ProtectObjects>\r"
    "   <ProtectScenarios>False</ProtectScenarios>\r"
    "  </WorksheetOptions>\r"
    " </Worksheet>\r"
    "</Workbook>\r";

namespace {

// These pieces are used by both ways of writing the document, and their lengths enter the size
// worked out in BuildSpreadsheetText. Changing one here keeps all of that in step.
constexpr std::string_view kCellStart = "     <Cell><Data ss:Type=\"String\">";
constexpr std::string_view kCellEnd = "</Data><NamedCell ss:Name=\"Database\"/></Cell>\r";
constexpr std::string_view kRowStart = "   <Row ss:AutoFitHeight=\"0\">\r";
constexpr std::string_view kRowEnd = "   </Row>\r\r";
constexpr std::string_view kTableEnd = "  </Table>\r\r";
// Each data cell's text is kept behind its length in one byte; a text of
// kLongCell bytes or more has kLongCell there and ends with a NUL instead
// (escaped text never holds a C0 control character).
constexpr unsigned char kLongCell = 255;

// Gathers the text in a buffer and hands it on a megabyte at a time, copying
// each part once with no bookkeeping beyond a bounds check.
class PieceBuffer {
 public:
  using Sink = std::function<void(std::string_view piece)>;
  // new char[] leaves the buffer unset, which is enough because only the first used_ bytes are
  // ever read. The sink is held by reference and must outlive the buffer.
  explicit PieceBuffer(const Sink& sink) : sink_(sink), buffer_(new char[kPieceSize]) {}

  void Put(std::string_view bytes) {
    // used_ never exceeds kPieceSize, so the subtraction cannot wrap. Flushing before anything
    // else keeps the bytes in order, and a text larger than the whole buffer then goes straight to
    // the sink.
    if (bytes.size() > kPieceSize - used_) {
      Flush();
      if (bytes.size() > kPieceSize) {
        sink_(bytes);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  void Flush() {
    // An empty buffer makes no call to the sink. There is no flush on destruction, so the user of
    // the buffer must call this after the last Put.
    if (used_ > 0) sink_(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

 private:
  const Sink& sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

void AppendCell(std::string& out, std::string_view text) {
  out += kCellStart;
  AppendXmlText(out, text);
  out += kCellEnd;
}

// Appends a cell's text, escaped, in the compact form; returns its length.
std::size_t AppendCompactCell(std::string& cells, std::string_view text) {
  // The place of the length byte is kept as an index, not a pointer, because appending may move
  // the string's storage. The byte is filled in afterwards, since the length is known only once
  // the text is escaped.
  const std::size_t at = cells.size();
  cells += '\0';
  AppendXmlText(cells, text);
  const std::size_t length = cells.size() - at - 1;
  // A text of 3 bytes takes 4: the length and the text. One of 300 bytes takes 302: the marker
  // 255, the text and a NUL. A text of exactly 255 bytes must use the long form too, as 255 is the
  // marker.
  if (length < kLongCell) {
    cells[at] = static_cast<char>(length);
  } else {
    cells[at] = static_cast<char>(kLongCell);
    cells += '\0';
  }
  return length;
}

// The cell text at `at` in the compact form; moves `at` past it.
std::string_view NextCompactCell(const char*& at) {
  // Without the cast, a length of 128 or more would turn negative where char is signed.
  const auto length = static_cast<unsigned char>(*at++);
  const std::string_view text =
      length < kLongCell ? std::string_view(at, length) : std::string_view(at);
  // The long form has a NUL after the text to step over. Nothing here checks for the end of the
  // cells, so the caller must ask for exactly as many as were stored.
  at += text.size() + (length < kLongCell ? 0 : 1);
  return text;
}

}  // namespace

void SpreadsheetText::WriteTo(const std::function<void(std::string_view piece)>& sink) const {
  if (empty()) return;
  // The head is already one finished string, so it goes out directly, ahead of anything the buffer
  // holds.
  sink(head_);
  PieceBuffer piece(sink);
  // One pointer walks through all the cells, row after row. The loops below must therefore make
  // rows_ times cells_per_row_ calls of NextCompactCell, the number BuildSpreadsheetText stored.
  const char* cell = cells_.data();
  for (std::size_t row = 0; row < rows_; ++row) {
    piece.Put(kRowStart);
    for (std::size_t i = 0; i < cells_per_row_; ++i) {
      piece.Put(kCellStart);
      piece.Put(NextCompactCell(cell));
      piece.Put(kCellEnd);
    }
    piece.Put(kRowEnd);
  }
  piece.Put(kTableEnd);
  piece.Put(kSpreadsheetTrailer);
  piece.Flush();
}

std::string SpreadsheetText::Text() const {
  std::string text;
  // size_ is the exact length of what WriteTo produces, so the string is allocated once.
  text.reserve(size_);
  WriteTo([&text](std::string_view piece) { text += piece; });
  return text;
}

namespace {

// The header block, the table line, the column lines and the title row.
std::string HeadText(const std::vector<VisibleColumn>& visible, std::int64_t record_count) {
  std::string head(kSpreadsheetHeader);
  // The extra row is the title row: 10 records give 11. Records marked deleted are counted but not
  // written, so the count can exceed the rows that follow.
  head += "  <Table ss:ExpandedColumnCount=\"" + std::to_string(visible.size()) +
          "\" ss:ExpandedRowCount=\"" + std::to_string(record_count + 1) +
          "\" x:FullColumns=\"1\" x:FullRows=\"1\" ss:StyleID=\"s21\""
          " ss:DefaultRowHeight=\"15\">\r\r";
  for (const VisibleColumn& column : visible) {
    head += "   <Column ss:StyleID=\"s21\" ss:Width=\"" + std::to_string(column.column->width) +
            "\"/>\r";
  }
  head += "\r   <Row ss:AutoFitHeight=\"0\" ss:StyleID=\"s22\">\r";
  // Each visible column has a title, bound to a field or not; AppendCell escapes it like any other
  // text.
  for (const VisibleColumn& column : visible) AppendCell(head, column.column->title);
  head += kRowEnd;
  return head;
}

// Data rows have a cell for each visible column bound to a field.
std::vector<int> BoundPositions(const std::vector<VisibleColumn>& visible) {
  std::vector<int> positions;
  for (const VisibleColumn& column : visible) {
    // Position 0 stands for a column with no field. It keeps its width and title in the head but
    // is not read from the table.
    if (column.position != 0) positions.push_back(column.position);
  }
  return positions;
}

}  // namespace

SpreadsheetText BuildSpreadsheetText(const std::vector<GridColumn>& columns,
                                     const MeasurementTable& table) {
  SpreadsheetText document;
  // The default document has an empty head_, which is what empty() tests, so WriteTo then hands
  // over nothing.
  if (!HasRecords(table)) return document;
  const std::vector<VisibleColumn> visible = VisibleColumns(columns, table);
  std::string& head = document.head_;
  head = HeadText(visible, table.RecordCount());

  const std::vector<int> positions = BoundPositions(visible);
  std::string& cells = document.cells_;
  // Counts the escaped texts alone, without the length bytes and NULs of the compact form, because
  // those never reach the output.
  std::size_t text_bytes = 0;
  table.ScanLiveRows(positions, [&](std::span<const std::string_view> texts) {
    for (std::string_view text : texts) text_bytes += AppendCompactCell(cells, text);
    // A first row of 100 bytes in a table of 1000 records reserves 125000 bytes, a quarter more
    // than the plain product. It is only an estimate: longer rows still fit, at the cost of
    // growing the string again.
    if (++document.rows_ == 1) {
      // The first row is a fair measure of the others: grow once, not by doubling.
      cells.reserve(cells.size() * static_cast<std::size_t>(table.RecordCount()) * 5 / 4);
    }
  });

  document.cells_per_row_ = positions.size();
  const std::size_t cell_count = document.rows_ * positions.size();
  // This sum must mirror WriteTo piece by piece. For 2 rows of 3 cells it counts the cell markup 6
  // times, the row markup twice, and the head, table end and trailer once each.
  document.size_ = head.size() + text_bytes + cell_count * (kCellStart.size() + kCellEnd.size()) +
                   document.rows_ * (kRowStart.size() + kRowEnd.size()) + kTableEnd.size() +
                   kSpreadsheetTrailer.size();
  return document;
}

void WriteSpreadsheetText(const std::vector<GridColumn>& columns, const MeasurementTable& table,
                          const std::function<void(std::string_view piece)>& sink) {
  if (!HasRecords(table)) return;
  const std::vector<VisibleColumn> visible = VisibleColumns(columns, table);
  std::string text = HeadText(visible, table.RecordCount());
  // The room beyond kPieceSize is for the row that crosses the limit, so that it seldom forces a
  // new allocation. The head is already in text and goes out with the first piece.
  text.reserve(kPieceSize + (1 << 16));
  table.ScanLiveRows(BoundPositions(visible), [&](std::span<const std::string_view> texts) {
    text += kRowStart;
    for (std::string_view cell : texts) AppendCell(text, cell);
    text += kRowEnd;
    // Tested only after a whole row, so a piece may run over kPieceSize by up to one row and each
    // piece sent here ends at a row's end.
    if (text.size() >= kPieceSize) {
      sink(text);
      text.clear();
    }
  });
  text += kTableEnd;
  text += kSpreadsheetTrailer;
  // The last piece holds at least the table end and the trailer, so it is never empty. If the scan
  // throws, this is not reached and the sink has an incomplete document, which its owner must
  // discard.
  sink(text);
}

}  // namespace ionlog
