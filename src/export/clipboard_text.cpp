#include "export/clipboard_text.h"

#include "export/grid_scan.h"

namespace ionlog {

std::string BuildClipboardText(const std::vector<GridColumn>& columns, MeasurementTable& table) {
  if (!HasRecords(table)) return {};
  const std::vector<VisibleColumn> visible = VisibleColumns(columns, table);
  // The grid control is disabled and the GUI thread busy for the whole copy, so
  // following the cursor row by row would show nothing; the view is told once.
  GridScan scan(table);

  std::string text;
  for (const VisibleColumn& column : visible) {
    text += column.column->title;
    text += '\t';
  }
  text += "\r\n";

  for (table.First(); !table.Eof(); table.Next()) {
    for (const VisibleColumn& column : visible) {
      if (column.position == 0) throw FieldNotFound(column.column->field_name);
      text += table.FieldTextAt(column.position);
      text += '\t';
    }
    text += "\r\n";
  }
  scan.Finish();
  return text;
}

}  // namespace ionlog
