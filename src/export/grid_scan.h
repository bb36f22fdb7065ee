// What the clipboard copy and the spreadsheet export share: the visible grid
// columns bound to the open table's fields, and a walk over the live rows that
// suspends the view and leaves the cursor on the first row.
#pragma once

#include <vector>

#include "export/grid_column.h"
#include "storage/measurement_table.h"

namespace ionlog {

struct VisibleColumn {
  const GridColumn* column;
  int position;  // 1-based position of its field in the open table; 0 when unbound
};

// The visible columns in display order, with their fields looked up once.
std::vector<VisibleColumn> VisibleColumns(const std::vector<GridColumn>& columns,
                                          const MeasurementTable& table);

// True when the table holds something to export: open with a record count above 0.
bool HasRecords(const MeasurementTable& table);

// Suspends the table's view updates for its lifetime. Finish() moves the cursor
// to the first row; a scan left by an exception moves it there on a best-effort
// basis, so that the error that ended it is the one reported. Updates are
// resumed in both cases.
class GridScan {
 public:
  explicit GridScan(MeasurementTable& table);
  ~GridScan();
  GridScan(const GridScan&) = delete;
  GridScan& operator=(const GridScan&) = delete;

  void Finish();

 private:
  MeasurementTable& table_;
  bool finished_ = false;
};

}  // namespace ionlog
