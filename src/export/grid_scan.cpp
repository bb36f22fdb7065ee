// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/grid_scan.h"

namespace ionlog {

// Pairs the visible grid columns with their table fields; the results point into columns, which
// must outlive them unchanged.
std::vector<VisibleColumn> VisibleColumns(const std::vector<GridColumn>& columns,
                                          const MeasurementTable& table) {
  std::vector<VisibleColumn> visible;
  for (const GridColumn& column : columns) {
    // A missing field's index of -1 becomes 0, the unbound mark.
    if (column.visible) visible.push_back({&column, table.FieldIndex(column.field_name) + 1});
  }
  return visible;
}

bool HasRecords(const MeasurementTable& table) { return table.IsOpen() && table.RecordCount() > 0; }

}  // namespace ionlog
