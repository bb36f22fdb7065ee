// SPDX-License-Identifier: GPL-3.0-or-later
// verify --db: the central store's copy of a data file's journal.
#pragma once

#include <string>

namespace ionlog::cli {

// Prints the one-line verdict; the exit status: 0 intact, 1 not.
int VerifyCentral(const std::string& db, const std::string& data_file, const std::string& bench);

}  // namespace ionlog::cli
