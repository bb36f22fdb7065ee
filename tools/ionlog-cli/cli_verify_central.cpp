// SPDX-License-Identifier: GPL-3.0-or-later
// verify --db over the gatherer's database.
#include "cli_verify_central.h"

#include <cstdio>

#include "central/message_fields.h"
#include "cli_db.h"
#include "commands.h"
#include "gather/central_journal_check.h"

namespace ionlog::cli {

// Checks the central store's copy of a data file's journal, prints the verdict and turns it into
// an exit status. The address and the identity are checked first, so a malformed one is refused
// before the database is asked.
int VerifyCentral(const std::string& db, const std::string& data_file, const std::string& bench) {
  const std::string conninfo = DbOption(db);
  if (!IsUuid(data_file)) {
    throw CliUsageError("--data-file takes the data file's identity, a UUID (its .central says it)");
  }
  const CentralJournalCheck check = CheckCentralJournal(conninfo, data_file, bench);
  // Benches are listed when several hold journals of this file; the user must then choose, and no
  // verdict is printed.
  if (!check.benches.empty()) {
    std::string names;
    for (const std::string& name : check.benches) names += (names.empty() ? "" : ", ") + name;
    throw CliUsageError("the central store holds journals of data file " + data_file +
                        " from the benches " + names + ": choose one with --bench");
  }
  std::printf("%s\n", check.verdict.c_str());
  return check.intact ? 0 : 1;
}

}  // namespace ionlog::cli
