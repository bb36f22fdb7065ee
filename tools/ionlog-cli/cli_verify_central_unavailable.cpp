// SPDX-License-Identifier: GPL-3.0-or-later
// verify --db in a build without the PostgreSQL client.
#include "cli_verify_central.h"

#include "commands.h"

namespace ionlog::cli {

int VerifyCentral(const std::string&, const std::string&, const std::string&) {
  throw CliUsageError("this ionlog-cli was built without the central store (IONLOG_GATHER)");
}

}  // namespace ionlog::cli
