// SPDX-License-Identifier: GPL-3.0-or-later
// The XML Spreadsheet 2003 document: fixed blocks, the exact table part, K and
// R, texts that must not break it, and what real consumers (xmllint,
// LibreOffice Calc) make of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/grid_column.h"
#include "export/spreadsheet_text.h"
#include "support/export_fixtures.h"

namespace ionlog {
namespace {

using test::Measurement;

// Checks the XML document that BuildSpreadsheetText makes from grid columns and a table. Make
// fills the table, a test may delete rows or move the cursor, and Build then makes the document,
// applies the checks that hold for every non-empty one and returns its text. Expected parts are
// put together from this row start and from Cell, whose lines end with a lone CR. The last test
// hands the saved document to LibreOffice Calc and compares the cells it reads.
constexpr std::string_view kDataRow = "   <Row ss:AutoFitHeight=\"0\">\r";

// The text goes in as it is, so callers pass it already escaped.
std::string Cell(const std::string& text) {
  return "     <Cell><Data ss:Type=\"String\">" + text +
         "</Data><NamedCell ss:Name=\"Database\"/></Cell>\r";
}

// The search goes on one byte after each hit, so overlapping matches would be counted too.
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SpreadsheetDocument : public ::testing::Test {
 protected:
  void Make(const std::vector<MeasurementRecord>& records) {
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
  }

  // Builds the document, saves it, and checks what every document must be:
  // header and trailer around it, no line feed, well-formed for xmllint.
  std::string Build(const std::vector<GridColumn>& columns = DefaultGridColumns()) {
    const SpreadsheetText document = BuildSpreadsheetText(columns, table_);
    const std::string text = document.Text();
    EXPECT_EQ(document.size(), text.size());
    EXPECT_TRUE(text.starts_with(kSpreadsheetHeader));
    EXPECT_TRUE(text.ends_with(kSpreadsheetTrailer));
    // Lines end with CR, and a line feed inside a cell must be written as &#10;, so a raw one
    // means that some text was not escaped.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string path = dir_.File("doc" + std::to_string(++documents_) + ".xls");
    test::WriteBytes(path, text);
    EXPECT_EQ(test::XmllintErrors(path), "");
    return text;
  }

  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
  // Numbers the saved files, so that a test building several documents writes each to a name of
  // its own.
  int documents_ = 0;
};

TEST(SpreadsheetBlocks, HeaderAndTrailer) {
  // Sizes in bytes and line counts pin the two blocks as a whole; the texts below help to find
  // which line has changed.
  EXPECT_EQ(kSpreadsheetHeader.size(), 1600u);
  EXPECT_EQ(kSpreadsheetTrailer.size(), 473u);
  EXPECT_EQ(std::count(kSpreadsheetHeader.begin(), kSpreadsheetHeader.end(), '\r'), 46);
  EXPECT_EQ(std::count(kSpreadsheetTrailer.begin(), kSpreadsheetTrailer.end(), '\r'), 18);
  const std::string header(kSpreadsheetHeader);
  // Most entries begin and end with CR, so they match complete lines, indentation included. The
  // named range is part of this constant header and stays the same whatever the size of the table.
  for (const char* line :
       {"<?xml version=\"1.0\"?>\r<Workbook "
        "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r",
        "\r xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r",
        "\r xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r",
        "\r xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r",
        "\r xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r",
        "\r   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\" />\r",
        "\r  <NamedRange ss:Name=\"Database\" ss:RefersTo=\"='TAVRIX ION'!R1C1:R18C13\"/>\r",
        "\r <Worksheet ss:Name=\"TAVRIX ION\">\r\r"}) {
    EXPECT_NE(header.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(kSpreadsheetTrailer.starts_with(
      "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">\r"));
  EXPECT_TRUE(kSpreadsheetTrailer.ends_with("  </WorksheetOptions>\r </Worksheet>\r</Workbook>\r"));
}

TEST_F(SpreadsheetDocument, TablePartByteForByte) {
  Make({Measurement(1, "a & b <c> d"), Measurement(2)});
  // NOTE dragged to the front and narrowed, a column with no field, VALUE hidden.
  std::vector<GridColumn> columns = {{"NOTE", "Пояснения", 120, true, false},
                                     {"N", "№ п/п", 30},
                                     {"GONE", "Нет <поля>", 40},
                                     {"VALUE", "Результат измерения", 80, false},
                                     {"T", "Темпе- ратура", 60}};
  const std::string text = Build(columns);
  // Four columns are the five given less the hidden VALUE; three rows are the titles and two
  // records. GONE has a title and a width, but the table has no such field and the data rows carry
  // no cell for it, hence three cells in each. The empty note of the second record still gets its
  // cell.
  const std::string table_part =
      "  <Table ss:ExpandedColumnCount=\"4\" ss:ExpandedRowCount=\"3\" x:FullColumns=\"1\" "
      "x:FullRows=\"1\" ss:StyleID=\"s21\" ss:DefaultRowHeight=\"15\">\r\r"
      "   <Column ss:StyleID=\"s21\" ss:Width=\"120\"/>\r"
      "   <Column ss:StyleID=\"s21\" ss:Width=\"30\"/>\r"
      "   <Column ss:StyleID=\"s21\" ss:Width=\"40\"/>\r"
      "   <Column ss:StyleID=\"s21\" ss:Width=\"60\"/>\r"
      "\r"
      "   <Row ss:AutoFitHeight=\"0\" ss:StyleID=\"s22\">\r" +
      Cell("Пояснения") + Cell("№ п/п") + Cell("Нет &lt;поля&gt;") + Cell("Темпе- ратура") +
      "   </Row>\r\r"
      "   <Row ss:AutoFitHeight=\"0\">\r" +
      Cell("a &amp; b &lt;c&gt; d") + Cell("1") + Cell("21,5°C") +
      "   </Row>\r\r"
      "   <Row ss:AutoFitHeight=\"0\">\r" +
      Cell("") + Cell("2") + Cell("21,5°C") +
      "   </Row>\r\r"
      "  </Table>\r\r";
  EXPECT_EQ(text, std::string(kSpreadsheetHeader) + table_part + std::string(kSpreadsheetTrailer));
}

TEST_F(SpreadsheetDocument, DefaultColumnsInGridOrder) {
  Make({Measurement(4)});
  const std::string text = Build();
  std::string columns;
  // The widths of the default columns from left to right, the note last.
  for (int width : {30, 60, 75, 45, 80, 80, 80, 60, 55, 55, 55, 55, 250}) {
    columns += "   <Column ss:StyleID=\"s21\" ss:Width=\"" + std::to_string(width) + "\"/>\r";
  }
  EXPECT_NE(text.find("ss:ExpandedColumnCount=\"13\" ss:ExpandedRowCount=\"2\""),
            std::string::npos);
  // The extra CR is the blank line that ends the column list, so a fourteenth column would make
  // this fail.
  EXPECT_NE(text.find(columns + "\r"), std::string::npos);
  std::string row = std::string(kDataRow);
  for (const char* value : {"1", "1207", "3", "5", "NO₃ˉ", "4,25", "мг/дм³", "21,5°C", "14:05:33",
                            "27.08.10", "14:05:34", "27.08.10", ""}) {
    row += Cell(value);
  }
  // The row is searched together with the end of the table, which shows that nothing follows the
  // only record.
  EXPECT_NE(text.find(row + "   </Row>\r\r  </Table>\r\r"), std::string::npos);
  // The degree sign as its two UTF-8 bytes.
  EXPECT_NE(text.find("21,5\xC2\xB0"
                      "C"),
            std::string::npos);
}

TEST_F(SpreadsheetDocument, RowCountIncludesDeletedRecords) {
  struct Case {
    const char* what;
    int records;
    int deleted_from_front;  // -1: Clear
    int appended_after;
    // Live rows only, the ones that get a row element.
    int data_rows;
    // Every record in the file, deleted or not, plus the title row. For a row after Clear that is
    // 3 deleted + 1 new + 1 title = 5, with a single data row written.
    int r;
  } const cases[] = {
      {"two rows", 2, 0, 0, 2, 3},
      {"one of three deleted", 3, 1, 0, 2, 4},
      {"after Clear", 3, -1, 0, 0, 4},
      {"a row after Clear", 3, -1, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MeasurementRecord> records;
    for (int i = 0; i < c.records; ++i) records.push_back(Measurement(i));
    Make(records);
    table_.First();
    // Delete brings the next row under the cursor, so there is no Next. A negative count goes on
    // until Eof; a count of 1 removes the first row alone.
    for (int i = 0; !table_.Eof() && (c.deleted_from_front < 0 || i < c.deleted_from_front); ++i) {
      table_.Delete();
    }
    for (int i = 0; i < c.appended_after; ++i) AppendMeasurement(table_, Measurement(9));
    const std::string text = Build();
    EXPECT_NE(text.find("ss:ExpandedRowCount=\"" + std::to_string(c.r) + "\""), std::string::npos);
    // The row start ends right after the height attribute. The title row has a style there, so it
    // is not counted.
    EXPECT_EQ(Count(text, kDataRow), static_cast<std::size_t>(c.data_rows));
    EXPECT_EQ(Count(text, "ss:StyleID=\"s22\">\r"), 1u);  // the title row is always there
    table_.Close();
  }
}

TEST_F(SpreadsheetDocument, NothingToExportWithoutRecords) {
  // Build cannot be used here: it expects the header and the trailer, and an empty document has
  // neither.
  EXPECT_TRUE(BuildSpreadsheetText(DefaultGridColumns(), table_).empty());  // closed
  Make({});
  const SpreadsheetText document = BuildSpreadsheetText(DefaultGridColumns(), table_);  // 0 records
  EXPECT_TRUE(document.empty());
  EXPECT_EQ(document.size(), 0u);
  EXPECT_EQ(document.Text(), "");
}

TEST_F(SpreadsheetDocument, TheRowsAreReadWithoutMovingTheCursorOrTellingTheView) {
  Make({Measurement(1), Measurement(2), Measurement(3)});
  table_.MoveToRow(2);
  int notices = 0;
  // Set after the cursor move above, which would otherwise be counted as a notice.
  table_.SetObserver([&notices](const TableChange&) { ++notices; });
  const std::string text = Build();
  EXPECT_EQ(Count(text, kDataRow), 3u) << "every row is there";
  EXPECT_EQ(table_.RowIndex(), 2);
  EXPECT_FALSE(table_.ControlsDisabled());
  EXPECT_EQ(notices, 0);
}

TEST_F(SpreadsheetDocument, TextsTheEntitiesDoNotCoverAreMended) {
  // U+FFFD, the replacement character, in UTF-8. It stands in for what XML 1.0 or UTF-8 does not
  // allow.
  const std::string fffd = "\xEF\xBF\xBD";
  // Each stray cp1251 byte gives a replacement of its own, five for the five letters. The cut note
  // is 254 + 2 = 256 bytes long and the field holds 255, so just the first byte of "ё" is stored
  // and becomes one replacement. Quotes need no entity inside element text, while ">" gets one, so
  // the sequence "]]>" cannot appear.
  struct Case {
    const char* what;
    std::string note;
    std::string cell;
  } const cases[] = {
      {"control characters", "bell\x07 esc\x1B nul", "bell" + fffd + " esc" + fffd + " nul"},
      {"line breaks", "line 1\r\nline 2\nline 3", "line 1&#13;&#10;line 2&#10;line 3"},
      {"cp1251 bytes from a foreign file", "\xCF\xF0\xEE\xE1\xE0 1",
       fffd + fffd + fffd + fffd + fffd + " 1"},
      {"a NOTE cut inside a character", std::string(254, 'x') + "ё", std::string(254, 'x') + fffd},
      {"CDATA end and quotes", "]]> \"'", "]]&gt; \"'"},
  };
  std::vector<MeasurementRecord> records;
  for (const Case& c : cases) records.push_back(Measurement(0, c.note));
  Make(records);
  const std::string text = Build({{"NOTE", "Пояснения", 250}});
  for (const Case& c : cases) {
    EXPECT_NE(text.find(Cell(c.cell)), std::string::npos) << c.what;
  }
}

// The second number of each note is its length once escaped: 51 "&" give 51 * 5 = 255 bytes, one
// more letter gives 256, and 255 "<" give 255 * 4 = 1020. The limit is thus met from below,
// exactly and from above, by plain and by escaped texts.
TEST_F(SpreadsheetDocument, CellsOfAnyLengthKeepTheirPlaces) {
  // Cell texts are held in a compact form whose shape changes at 255 bytes.
  const std::vector<std::pair<std::string, std::size_t>> notes = {
      {"", 0},
      {"x", 1},
      {std::string(254, 'y'), 254},
      {std::string(255, 'z'), 255},
      {std::string(51, '&'), 255},
      {std::string(51, '&') + "a", 256},
      {std::string(255, '<'), 1020},
  };
  std::vector<MeasurementRecord> records;
  for (const auto& note : notes) records.push_back(Measurement(1, note.first));
  Make(records);
  // The note stands between two short columns, so a wrong length kept for it would also spoil the
  // channel cell or the row after it.
  const std::string text =
      Build({{"N", "№ п/п", 30}, {"NOTE", "Пояснения", 250}, {"CHAN", "Канал", 45}});
  std::string rows;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    std::string escaped;
    // Escaping just these two characters is enough for the notes above.
    for (char c : notes[i].first)
      escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    // Checks the test's own list: a note whose escaped length is not the one stated would miss the
    // limit it is there for.
    ASSERT_EQ(escaped.size(), notes[i].second);
    rows += std::string(kDataRow) + Cell(std::to_string(i + 1)) + Cell(escaped) + Cell("2") +
            "   </Row>\r\r";
  }
  // All rows are searched as one block between the title row and the end of the table, so a gap, a
  // swap or an extra row fails.
  EXPECT_NE(text.find("\r\r" + rows + "  </Table>\r\r"), std::string::npos);
}

TEST_F(SpreadsheetDocument, LibreOfficeImportsTheCells) {
  if (!test::HaveSoffice()) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  Make({Measurement(1, "Блокнот 1"), Measurement(2), Measurement(3, "R&D <pH> \"7\", 1 < 2"),
        Measurement(4, "first line\nsecond line")});
  table_.First();
  table_.Next();
  table_.Delete();  // row 2 is gone from the grid, still in the file
  std::vector<GridColumn> columns = DefaultGridColumns();
  std::rotate(columns.begin(), columns.end() - 1, columns.end());  // NOTE first
  const std::string path = dir_.File("Отчёт.xls");
  // Build has already saved and checked a copy; this one has a name outside ASCII, so Calc must
  // also open such a path.
  test::WriteBytes(path, Build(columns));

  const auto rows = test::ParseCsv(test::CalcCsv(path, dir_.File("calc")));
  std::vector<std::string> titles;
  for (const GridColumn& column : columns) titles.push_back(column.title);
  // Only these four values differ between the records; the order follows the rotated columns, with
  // the note in front.
  auto row = [](const std::string& note, const std::string& n, const std::string& chan,
                const std::string& value) {
    return std::vector<std::string>{note,       n,          "1207",    "3",      chan,
                                    "NO₃ˉ",     value,      "мг/дм³",  "21,5°C", "14:05:33",
                                    "27.08.10", "14:05:34", "27.08.10"};
  };
  // The deleted record leaves the numbers 1, 3, 4. Entities come back as the characters they stand
  // for, and &#10; as a line break inside the cell.
  const std::vector<std::vector<std::string>> expected = {
      titles,
      row("Блокнот 1", "1", "2", "1,25"),
      row("R&D <pH> \"7\", 1 < 2", "3", "4", "3,25"),
      row("first line\nsecond line", "4", "5", "4,25"),
  };
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace ionlog
