// SPDX-License-Identifier: GPL-3.0-or-later
// What the clipboard copy and the spreadsheet export share: the visible grid
// columns bound to the open table's fields, and whether there is anything to
// export.
#pragma once

#include <cstddef>
#include <vector>

#include "export/grid_column.h"
#include "storage/measurement_table.h"

namespace ionlog {

// The exports hand their text on in pieces of this many bytes.
constexpr std::size_t kPieceSize = 1 << 20;

struct VisibleColumn {
  const GridColumn* column;
  int position;  // 1-based position of its field in the open table; 0 when unbound
};

// The visible columns in display order, with their fields looked up once.
std::vector<VisibleColumn> VisibleColumns(const std::vector<GridColumn>& columns,
                                          const MeasurementTable& table);

// True when the table holds something to export: open with a record count above 0.
bool HasRecords(const MeasurementTable& table);

}  // namespace ionlog
