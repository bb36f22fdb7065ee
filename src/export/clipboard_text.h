// SPDX-License-Identifier: GPL-3.0-or-later
// The table as tab-separated text with a title line, as the copy button puts it
// on the clipboard and `ionlog-cli dump` prints it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/grid_column.h"
#include "storage/measurement_table.h"

namespace ionlog {

// The title line and one line per live row in table order; on each line every
// visible column, in display order, gives its title or the row's FieldText
// followed by TAB, and the line ends with CR LF. Values are copied unchanged.
// Returns "" when there is nothing to copy (table closed or without records).
// The rows are read without moving the cursor. A visible column whose field the
// table lacks throws FieldNotFound as soon as there is a row to copy.
std::string BuildClipboardText(const std::vector<GridColumn>& columns,
                               const MeasurementTable& table);

// The same text handed to sink in order, in pieces of about a megabyte, so
// that a table of any size takes no more memory than that. Nothing reaches
// sink before the check for missing fields.
void WriteClipboardText(const std::vector<GridColumn>& columns, const MeasurementTable& table,
                        const std::function<void(std::string_view piece)>& sink);

}  // namespace ionlog
