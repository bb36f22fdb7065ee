// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/file_name.h"

namespace ionlog {

// Cuts the path at the last component's final dot, if any, and appends the new extension.
std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const std::size_t name_start = path.find_last_of("/\\") + 1;  // npos + 1 == 0
  const std::size_t dot = path.rfind('.');
  // For "a.b/data" the dot at 1 lies before name_start 4, so nothing is cut.
  const std::size_t stem_end =
      dot != std::string_view::npos && dot >= name_start ? dot : path.size();
  std::string result(path.substr(0, stem_end));
  result += extension;
  return result;
}

}  // namespace ionlog
