// SPDX-License-Identifier: GPL-3.0-or-later
// The copy button's work: the table, as the grid shows it, onto the clipboard.
#pragma once

#include <vector>

#include "export/grid_column.h"
#include "storage/measurement_table.h"

class QWidget;

namespace ionlog {

// Disables grid for the copy, builds the text (BuildClipboardText) and replaces
// the clipboard with it in one step as plain text; enables grid again. Nothing
// to copy (table closed or without records) leaves the clipboard alone. A table
// error (a field the table lacks, a read failure) propagates with the clipboard
// unchanged and the grid enabled; the caller shows it. The cursor ends on the
// first row.
void CopyGridToClipboard(QWidget& grid, const std::vector<GridColumn>& columns,
                         MeasurementTable& table);

}  // namespace ionlog
