// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers ready for analysis: each field text read as what it holds (or
// kept as the text it is), the CSV file's bytes in both kinds of locale, and
// the .xlsx workbook as LibreOffice reads it back, typed cells and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <string>
#include <vector>

#include "export/csv_text.h"
#include "export/spreadsheet_file.h"
#include "support/cli_on_data_file.h"
#include "support/export_fixtures.h"

namespace ionlog {
namespace {

using test::kCli;
using test::Measurement;
using test::ShellQuote;

// Checks the exports meant for calculation: the CSV text, the .xlsx workbook and the CLI's choice
// between the forms. Tests fill table_ through MakeDataFile; Csv then turns its rows into one
// string for comparison, while the workbook goes through LibreOffice to a flat XML document that
// FlatCells and Attribute take apart. The CLI test closes the table first and works on the data
// file by its path.
class NumericExports : public test::CliOnDataFile {
 protected:
  // WriteCsvText hands its output over in pieces, which are joined here. The rows are taken from
  // table_ at the time of the call, so it must still be open.
  std::string Csv(const std::string& decimal) {
    std::string text;
    WriteCsvText(TableNumericRows(table_), decimal, [&text](std::string_view piece) { text += piece; });
    return text;
  }
};

// The UTF-8 byte order mark, expected once, in front of the title line.
constexpr char kBom[] = "\xEF\xBB\xBF";
// Eleven columns against the grid's thirteen: each pair of date and time becomes one column. The
// semicolons belong to the decimal comma; the test with a decimal point swaps them.
constexpr char kTitles[] =
    "№ п/п;№ Прибора;№ режима измерения;Канал;Ион;Результат измерения;Размер- ность;"
    "Температура, °C;Время прибора;Время компьютера;Пояснения\r\n";

// Each case changes a field or two of the same record, so whatever else differs in the line is an
// unwanted side effect.
TEST_F(NumericExports, EachTextIsReadAsWhatItHoldsOrKeptAsItIs) {
  struct Case {
    const char* what;
    void (*change)(MeasurementRecord&);
    const char* line;  // with "," as the decimal separator
  };
  // "1.23E-004" is written out as 0,000123 and "-12.50 °C" loses its unit and its last zero. A
  // text that is no number stays: "  -- " keeps its leading blanks and loses the trailing one. The
  // 31st of February cannot become a timestamp, so date and time are joined as they stand. The
  // apostrophe is put before a remark starting with "=" or "-", but not before the value -1,5,
  // which is a number.
  const Case cases[] = {
      {"a polled row", [](MeasurementRecord&) {},
       "1;1207;3;2;NO₃ˉ;1,25;мг/дм³;21,5;2010-08-27 14:05:33;2010-08-27 14:05:34;"},
      {"a value in exponent form, a point as separator",
       [](MeasurementRecord& r) { r.value = "1.23E-004"; r.t = "-12.50 °C"; },
       "1;1207;3;2;NO₃ˉ;0,000123;мг/дм³;-12,5;2010-08-27 14:05:33;2010-08-27 14:05:34;"},
      {"no value, the temperature out of range",
       [](MeasurementRecord& r) { r.value = "  -- "; r.t = " "; },
       "1;1207;3;2;NO₃ˉ;  --;мг/дм³;;2010-08-27 14:05:33;2010-08-27 14:05:34;"},
      {"texts that are not numbers stay as they are",
       [](MeasurementRecord& r) { r.value = "1.2.3"; r.t = "warm"; },
       "1;1207;3;2;NO₃ˉ;1.2.3;мг/дм³;warm;2010-08-27 14:05:33;2010-08-27 14:05:34;"},
      {"a date the meter got wrong stays text, beside its time",
       [](MeasurementRecord& r) { r.dev_date = "31.02.10"; r.time = ""; r.date = ""; },
       "1;1207;3;2;NO₃ˉ;1,25;мг/дм³;21,5;31.02.10 14:05:33;;"},
      {"a remark with the separator, quotes and a line break",
       [](MeasurementRecord& r) { r.note = "проба 7; \"кислая\"\nвторая строка"; },
       "1;1207;3;2;NO₃ˉ;1,25;мг/дм³;21,5;2010-08-27 14:05:33;2010-08-27 14:05:34;"
       "\"проба 7; \"\"кислая\"\"\nвторая строка\""},
      {"a remark a spreadsheet would run as a formula",
       [](MeasurementRecord& r) { r.note = "=HYPERLINK(\"http://x\")"; r.value = "-1,5"; },
       "1;1207;3;2;NO₃ˉ;-1,5;мг/дм³;21,5;2010-08-27 14:05:33;2010-08-27 14:05:34;"
       "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"a remark starting with a minus is no formula either",
       [](MeasurementRecord& r) { r.note = "-- повтор"; },
       "1;1207;3;2;NO₃ˉ;1,25;мг/дм³;21,5;2010-08-27 14:05:33;2010-08-27 14:05:34;"
       "\"'-- повтор\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeasurementRecord record = Measurement(1);
    c.change(record);
    test::MakeDataFile(table_, host_, data_, {record});
    EXPECT_EQ(Csv(","), std::string(kBom) + kTitles + c.line + "\r\n");
    // Every case writes to the same path, so the table is closed and the file removed before the
    // next one creates it again.
    table_.Close();
    std::filesystem::remove(data_);
  }
}

TEST_F(NumericExports, CsvTakesTheLocalesSeparatorsAndOnlyLiveRows) {
  test::MakeDataFile(table_, host_, data_, {Measurement(1, "a, b"), Measurement(2), Measurement(3)});
  // Deletes the second of three rows; the numbers in the expected text therefore go from 1 to 3.
  table_.First();
  table_.Next();
  table_.Delete();
  // With a point as decimal separator the fields are parted by commas.
  const std::string text = Csv(".");
  std::string titles = kTitles;
  std::replace(titles.begin(), titles.end(), ';', ',');
  const std::string temperature = "Температура, °C";
  // This title contains a comma itself, so it must be quoted once the comma is the separator, just
  // as the note "a, b" is.
  titles.replace(titles.find(temperature), temperature.size(), "\"" + temperature + "\"");
  EXPECT_EQ(text, std::string(kBom) + titles +
                      "1,1207,3,2,NO₃ˉ,1.25,мг/дм³,21.5,2010-08-27 14:05:33,2010-08-27 14:05:34,"
                      "\"a, b\"\r\n"
                      "3,1207,3,4,NO₃ˉ,3.25,мг/дм³,21.5,2010-08-27 14:05:33,2010-08-27 14:05:34,"
                      "\r\n");
}

// The value of attribute name="..." inside an element's start tag, "" when absent.
std::string Attribute(std::string_view tag, std::string_view name) {
  // The equals sign and the quote are part of the key, so a search for office:value does not stop
  // at office:value-type.
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return "";
  const std::size_t begin = at + key.size();
  return std::string(tag.substr(begin, tag.find('"', begin) - begin));
}

// The cells of a LibreOffice flat document: each cell's type and value, or its
// text, row by row ("float:1.25", "date:2010-08-27T14:05:33", "string:..."),
// equal neighbours that the document writes once as often as they stand.
std::vector<std::vector<std::string>> FlatCells(const std::string& fods) {
  std::vector<std::vector<std::string>> rows;
  // The start tags are searched without their closing bracket, because attributes may follow the
  // name.
  const std::string row_start = "<table:table-row", row_end = "</table:table-row>";
  const std::string cell_start = "<table:table-cell";
  for (std::size_t r = fods.find(row_start); r != std::string::npos;
       r = fods.find(row_start, r + 1)) {
    const std::string_view row =
        std::string_view(fods).substr(r, fods.find(row_end, r) - r);
    std::vector<std::string> cells;
    for (std::size_t c = row.find(cell_start); c != std::string_view::npos;
         c = row.find(cell_start, c + 1)) {
      const std::string_view tag = row.substr(c, row.find('>', c) - c);
      const std::string type = Attribute(tag, "office:value-type");
      std::string text;
      // The text is copied as it stands in the markup, entities not decoded; expected strings must
      // be written the same way.
      if (type == "string") {
        const std::size_t p = row.find("<text:p>", c);
        const std::size_t begin = p + std::string_view("<text:p>").size();
        text = "string:" + std::string(row.substr(begin, row.find("</text:p>", begin) - begin));
      } else if (!type.empty()) {
        const std::string value = Attribute(tag, type == "date" ? "office:date-value" : "office:value");
        text = type + ":" + value;
      }
      // A run of equal cells is spelled out so that an index into the row is the column number.
      // The cap of 64 is well above the eleven columns and keeps a long empty run at the end of a
      // row small; that run is dropped below anyway.
      const std::string repeated = Attribute(tag, "table:number-columns-repeated");
      const int times = repeated.empty() ? 1 : std::stoi(repeated);
      cells.insert(cells.end(), std::min(times, 64), text);  // the rest of a row is empty
    }
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    // Rows without content are left out, so the number of rows is that of the filled ones.
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

TEST_F(NumericExports, LibreOfficeReadsTheWorkbooksCellsTyped) {
  if (!test::HaveSoffice()) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  MeasurementRecord no_value = Measurement(2, "R&D <pH>");
  no_value.value = "--";
  test::MakeDataFile(table_, host_, data_, {Measurement(1, "Блокнот 1"), no_value});
  const std::string xlsx = dir_.File("Отчёт.xlsx");
  WriteXlsxFile(xlsx, table_);
  std::string output;
  // A home and a profile inside the temporary folder keep the run apart from the user's settings
  // and from a LibreOffice that is already open.
  ASSERT_EQ(test::RunCommand("HOME=" + ShellQuote(dir_.File("home")) +
                                 " soffice --headless --norestore -env:UserInstallation=file://" +
                                 dir_.File("home") + "/profile --convert-to fods " +
                                 ShellQuote(xlsx) + " --outdir " + ShellQuote(dir_.path()),
                             &output),
            0)
      << output;
  const auto rows = FlatCells(test::ReadBytes(dir_.File("Отчёт.fods")));
  // The title row and two records.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][7], "string:Температура, °C");
  const std::vector<std::string> first = {
      "float:1",      "float:1207",   "float:3",
      "float:2",      "string:NO₃ˉ",  "float:1.25",
      "string:мг/дм³", "float:21.5",  "date:2010-08-27T14:05:33",
      "date:2010-08-27T14:05:34", "string:Блокнот 1"};
  EXPECT_EQ(rows[1], first);
  // A value that is no number must arrive as a text cell, in a column whose other cell is a float.
  EXPECT_EQ(rows[2][5], "string:--");
  // Still escaped, because FlatCells returns the markup of the flat document.
  EXPECT_EQ(rows[2][10], "string:R&amp;D &lt;pH&gt;");
}

TEST_F(NumericExports, TheCliPicksTheFormByTheExtension) {
  test::MakeDataFile(table_, host_, data_, {Measurement(1), Measurement(2)});
  table_.Close();
  struct Case {
    const char* name;
    std::string starts;
  };
  // "PK\x03\x04" opens a ZIP archive, which is what an .xlsx file is. OUT.CSV shows that case does
  // not matter, and out.txt that an extension without a form of its own gets the XML spreadsheet.
  const Case cases[] = {
      {"out.xlsx", "PK\x03\x04"},
      {"OUT.CSV", kBom},
      {"out.xls", "<?xml"},
      {"out.txt", "<?xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.File(c.name);
    std::string output;
    ASSERT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(out), &output), 0) << output;
    EXPECT_EQ(test::ReadBytes(out).substr(0, c.starts.size()), c.starts);
  }
  // The CSV the CLI writes is the numeric table's, in the environment's locale.
  std::string output;
  // LC_ALL overrides the other locale variables, and the C locale has a decimal point, so the
  // result does not depend on the machine running the test.
  ASSERT_EQ(test::RunCommand("LC_ALL=C " + ShellQuote(kCli) + " export " + ShellQuote(data_) +
                                 " " + ShellQuote(dir_.File("c.csv")),
                             &output),
            0)
      << output;
  EXPECT_NE(test::ReadBytes(dir_.File("c.csv")).find("\r\n2,1207,3,3,NO₃ˉ,2.25,"),
            std::string::npos);
}

}  // namespace
}  // namespace ionlog
