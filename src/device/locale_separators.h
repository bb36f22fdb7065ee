// SPDX-License-Identifier: GPL-3.0-or-later
// The user's regional separators, passed in from the GUI's locale: measurement
// texts never take them from the C library's locale.
#pragma once

#include <string>

namespace ionlog {

struct LocaleSeparators {
  std::string decimal = ".";  // UTF-8; usually "." or ","
  std::string time = ":";
};

}  // namespace ionlog
