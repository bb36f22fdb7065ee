// SPDX-License-Identifier: GPL-3.0-or-later
// A console program's arguments and output as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

namespace ionlog {

// The program's arguments after its name, as UTF-8 (on Windows from the wide
// command line, since argv is in the system's code page). On Windows the
// console also shows UTF-8 output from now on.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace ionlog
