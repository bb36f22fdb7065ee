#include "export/spreadsheet_text.h"

#include <cstdint>

#include "export/grid_scan.h"
#include "export/xml_text.h"

namespace ionlog {

#define IONLOG_SS_NS "\"urn:schemas-microsoft-com:office:spreadsheet\""
#define IONLOG_OFFICE_NS "\"urn:schemas-microsoft-com:office:office\""
#define IONLOG_EXCEL_NS "\"urn:schemas-microsoft-com:office:excel\""
#define IONLOG_HTML_NS "\"http://www.w3.org/TR/REC-html40\""

const std::string_view kSpreadsheetHeader =
    "<?xml version=\"1.0\"?>\r"
    "<Workbook xmlns=" IONLOG_SS_NS "\r"
    " xmlns:o=" IONLOG_OFFICE_NS "\r"
    " xmlns:x=" IONLOG_EXCEL_NS "\r"
    " xmlns:ss=" IONLOG_SS_NS "\r"
    " xmlns:html=" IONLOG_HTML_NS ">\r"
    " <DocumentProperties xmlns=" IONLOG_OFFICE_NS ">\r"
    "  </DocumentProperties>\r"
    " <OfficeDocumentSettings xmlns=" IONLOG_OFFICE_NS ">\r"
    "  <DownloadComponents/>\r"
    "  <LocationOfComponents HRef=\"/\"/>\r"
    " </OfficeDocumentSettings>\r"
    " <ExcelWorkbook xmlns=" IONLOG_EXCEL_NS ">\r"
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

const std::string_view kSpreadsheetTrailer =
    "  <WorksheetOptions xmlns=" IONLOG_EXCEL_NS ">\r"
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

#undef IONLOG_SS_NS
#undef IONLOG_OFFICE_NS
#undef IONLOG_EXCEL_NS
#undef IONLOG_HTML_NS

namespace {

constexpr std::string_view kCellStart = "     <Cell><Data ss:Type=\"String\">";
constexpr std::string_view kCellEnd = "</Data><NamedCell ss:Name=\"Database\"/></Cell>\r";

void AppendCell(std::string& out, std::string_view text) {
  out += kCellStart;
  AppendXmlText(out, text);
  out += kCellEnd;
}

}  // namespace

std::string BuildSpreadsheetText(const std::vector<GridColumn>& columns, MeasurementTable& table) {
  if (!HasRecords(table)) return {};
  const std::vector<VisibleColumn> visible = VisibleColumns(columns, table);
  GridScan scan(table);

  std::string text(kSpreadsheetHeader);
  text += "  <Table ss:ExpandedColumnCount=\"" + std::to_string(visible.size()) +
          "\" ss:ExpandedRowCount=\"" + std::to_string(table.RecordCount() + 1) +
          "\" x:FullColumns=\"1\" x:FullRows=\"1\" ss:StyleID=\"s21\""
          " ss:DefaultRowHeight=\"15\">\r\r";
  for (const VisibleColumn& column : visible) {
    text += "   <Column ss:StyleID=\"s21\" ss:Width=\"" + std::to_string(column.column->width) +
            "\"/>\r";
  }
  text += "\r   <Row ss:AutoFitHeight=\"0\" ss:StyleID=\"s22\">\r";
  for (const VisibleColumn& column : visible) AppendCell(text, column.column->title);
  text += "   </Row>\r\r";

  bool reserved = false;
  for (table.First(); !table.Eof(); table.Next()) {
    const std::size_t row_start = text.size();
    text += "   <Row ss:AutoFitHeight=\"0\">\r";
    for (const VisibleColumn& column : visible) {
      if (column.position != 0) AppendCell(text, table.FieldTextAt(column.position));
    }
    text += "   </Row>\r\r";
    if (!reserved) {
      // One row is a good measure of the rest: grow the text once, not by doubling.
      const auto rows = static_cast<std::size_t>(table.LiveCount());
      text.reserve(text.size() + (text.size() - row_start) * rows * 5 / 4 +
                   kSpreadsheetTrailer.size() + 16);
      reserved = true;
    }
  }
  text += "  </Table>\r\r";
  text += kSpreadsheetTrailer;
  scan.Finish();
  return text;
}

}  // namespace ionlog
