// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX arguments are taken as UTF-8 as they come.
#ifndef _WIN32

#include "platform/console.h"

namespace ionlog {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace ionlog

#endif  // _WIN32
