// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/grid_column.h"

#include "common/measurement_fields.h"

namespace ionlog {

// Builds the grid's columns from kMeasurementFields, placing each at its own grid_column index, so
// those indexes must be distinct and below the number of fields.
std::vector<GridColumn> DefaultGridColumns() {
  std::vector<GridColumn> columns(kMeasurementFields.size());
  for (const MeasurementField& field : kMeasurementFields) {
    columns[field.grid_column] = {std::string(field.name), std::string(field.grid_title),
                                  field.grid_width, true, !field.editable};
  }
  return columns;
}

}  // namespace ionlog
