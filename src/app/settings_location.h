// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window keeps INI.ini.
#pragma once

#include <string>

namespace ionlog {

// INI.ini in the folder the program was started from (start_folder, the
// current folder) when this process may write there: the relative "INI.ini".
// Otherwise (Program Files for a normal user) the user's own user_folder/INI.ini,
// the folder made when missing; when it has no INI.ini yet, it starts as a copy
// of the one in start_folder, so the settings found there carry over.
std::string SettingsFilePath(const std::string& start_folder, const std::string& user_folder);

}  // namespace ionlog
