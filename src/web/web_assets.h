// SPDX-License-Identifier: GPL-3.0-or-later
// The files the pages load, built into the program: the page script, the
// style sheet, the icon, and Chart.js as Debian's libjs-chart.js installs it.
#pragma once

#include <span>
#include <string_view>

namespace ionlog {

struct WebAsset {
  std::string_view name;  // served as /static/<name>
  std::string_view type;  // its MIME type
  std::string_view content;
};

std::span<const WebAsset> WebAssets();

}  // namespace ionlog
