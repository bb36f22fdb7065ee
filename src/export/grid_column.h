// SPDX-License-Identifier: GPL-3.0-or-later
// A column of the measurement grid as the view and the exports see it.
#pragma once

#include <string>
#include <vector>

namespace ionlog {

struct GridColumn {
  std::string field_name;  // the table field the column shows
  std::string title;       // title cell caption (UTF-8)
  int width = 64;          // pixels; the user may drag it
  bool visible = true;
  bool read_only = true;
};

// The thirteen columns in their initial order, titles and widths. Only NOTE is editable.
std::vector<GridColumn> DefaultGridColumns();

}  // namespace ionlog
