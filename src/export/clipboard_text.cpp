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

  std::vector<int> positions;
  for (const VisibleColumn& column : visible) positions.push_back(column.position);
  std::vector<std::string_view> texts(positions.size());
  table.First();
  for (const VisibleColumn& column : visible) {
    // Every visible column needs its field once there is a row to copy.
    if (column.position == 0 && !table.Eof()) throw FieldNotFound(column.column->field_name);
  }
  for (; !table.Eof(); table.Next()) {
    table.FieldTextViewsAt(positions, texts);
    for (std::string_view value : texts) {
      text += value;
      text += '\t';
    }
    text += "\r\n";
  }
  scan.Finish();
  return text;
}

}  // namespace ionlog
