// SPDX-License-Identifier: GPL-3.0-or-later
// Checking --db before anything runs.
#include "cli_db.h"

#include <stdexcept>

#include "commands.h"
#include "gather/measurement_store.h"

namespace ionlog::cli {

std::string DbOption(const std::string& db) {
  try {
    CheckConninfo(db);
  } catch (const std::invalid_argument& e) {
    throw CliUsageError(std::string("--db: ") + e.what());
  }
  return db;
}

}  // namespace ionlog::cli
