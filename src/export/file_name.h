// SPDX-License-Identifier: GPL-3.0-or-later
// File-name rules of the save dialogs.
#pragma once

#include <string>
#include <string_view>

namespace ionlog {

// Replaces the extension of path's last component (from its last "." on) by
// extension (".xls", ".dbf"); appends it when that component has no ".".
// Both "/" and "\" end a folder name, so a dot in a folder name never counts.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

}  // namespace ionlog
