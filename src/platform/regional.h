// SPDX-License-Identifier: GPL-3.0-or-later
// The separators of the user's regional settings, as UTF-8 texts.
#pragma once

#include <string>

namespace ionlog {

// Windows: the user's regional settings; elsewhere the locale the environment
// names (LC_ALL, LC_NUMERIC, LANG), "." when the system lacks it.
std::string UserDecimalSeparator();
// Windows: the user's regional settings; elsewhere the one of the locale's
// time format (LC_TIME), ":" when it has none.
std::string UserTimeSeparator();

}  // namespace ionlog
