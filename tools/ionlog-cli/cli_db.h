// SPDX-License-Identifier: GPL-3.0-or-later
// The --db option of the commands that use the central database.
#pragma once

#include <string>

namespace ionlog::cli {

// The database address as given, once it is readable and holds no password
// (one in the address would show in the list of processes); CliUsageError
// otherwise.
std::string DbOption(const std::string& db);

}  // namespace ionlog::cli
