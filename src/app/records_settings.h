// SPDX-License-Identifier: GPL-3.0-or-later
// The window's lab-record settings, kept in the section Records of INI.ini:
// whether the sample goes into the remark of each new row, and whether a
// change of what was stored (a remark, a deletion, a clear) asks for a reason.
// Both are off until the operator turns them on.
#pragma once

#include <string>

namespace ionlog {

struct RecordsSettings {
  bool sample_in_remark = false;
  bool ask_reason = false;
};

RecordsSettings ReadRecordsSettings(const std::string& ini_path);
// Rewrites INI.ini with these values, keeping everything else in it.
// Throws std::runtime_error.
void WriteRecordsSettings(const std::string& ini_path, const RecordsSettings& settings);

}  // namespace ionlog
