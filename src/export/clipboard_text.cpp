// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/clipboard_text.h"

#include "export/grid_scan.h"

namespace ionlog {

// Joins the pieces of WriteClipboardText into one string. That function builds the title line,
// then appends rows during one table scan and passes the text on whenever it fills a piece.
std::string BuildClipboardText(const std::vector<GridColumn>& columns,
                               const MeasurementTable& table) {
  std::string text;
  WriteClipboardText(columns, table, [&text](std::string_view piece) { text += piece; });
  return text;
}

void WriteClipboardText(const std::vector<GridColumn>& columns, const MeasurementTable& table,
                        const std::function<void(std::string_view piece)>& sink) {
  if (!HasRecords(table)) return;
  const std::vector<VisibleColumn> visible = VisibleColumns(columns, table);

  std::string text;
  // A piece is measured only after a whole row is in, so it can run past kPieceSize; the extra
  // 65536 bytes leave room for that.
  text.reserve(kPieceSize + (1 << 16));
  for (const VisibleColumn& column : visible) {
    text += column.column->title;
    text += '\t';
  }
  text += "\r\n";

  std::vector<int> positions;
  for (const VisibleColumn& column : visible) {
    if (column.position != 0) positions.push_back(column.position);
  }
  table.ScanLiveRows(positions, [&](std::span<const std::string_view> texts) {
    // Every visible column needs its field once there is a row to copy.
    if (texts.size() != visible.size()) {
      for (const VisibleColumn& column : visible) {
        if (column.position == 0) throw FieldNotFound(column.column->field_name);
      }
    }
    for (std::string_view value : texts) {
      text += value;
      text += '\t';
    }
    text += "\r\n";
    if (text.size() >= kPieceSize) {
      sink(text);
      text.clear();
    }
  });
  // Hands over the remainder, which is the title line alone when the scan met no live row.
  sink(text);
}

}  // namespace ionlog
