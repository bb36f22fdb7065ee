// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli verify FILE.dbf: checks the data file against its journal (the
// chain of entries, every record's bytes, the deletions) and prints a one-line
// verdict: "intact: ..." (status 0) or "not intact: ..." with the first
// discrepancy in words (status 1, also for a file without a journal).
// ionlog-cli verify --db CONNINFO --data-file UUID: the same for the chain of
// the central store's copy of a data file's journal.
#include <cstdio>
#include <string>

#include "cli_verify_central.h"
#include "commands.h"
#include "records/journal_check.h"
#include "storage/data_files.h"

namespace ionlog::cli {
namespace {

struct VerifyOptions {
  std::string file;
  std::string db;
  std::string data_file;
  std::string bench;
};

void DeclareVerify(CLI::App& command, VerifyOptions& options) {
  command.add_option("FILE.dbf", options.file, "the data file, only read, and its journal");
  command.add_option("--db", options.db,
                     "instead: check the central store's copy of a journal in this PostgreSQL "
                     "database (a libpq connection string or URI, no password)")
      ->type_name("CONNINFO");
  command.add_option("--data-file", options.data_file,
                     "with --db: the data file's identity (the id in its .central)")
      ->type_name("UUID");
  command.add_option("--bench", options.bench,
                     "with --db: the bench whose copy, when several benches sent one")
      ->type_name("NAME");
}

int RunVerify(const VerifyOptions& options) {
  if (!options.db.empty() || !options.data_file.empty() || !options.bench.empty()) {
    if (!options.file.empty() || options.db.empty() || options.data_file.empty()) {
      throw CliUsageError("verify takes FILE.dbf, or --db and --data-file (and --bench) without it");
    }
    return VerifyCentral(options.db, options.data_file, options.bench);
  }
  if (options.file.empty()) throw CliUsageError("verify takes FILE.dbf, or --db and --data-file");
  const JournalCheck check = CheckJournal(ToNarrowPath(options.file));
  std::printf("%s\n", VerdictLine(options.file, check).c_str());
  return check.intact ? 0 : 1;
}

const CliRegistrar kVerify(MakeCliCommand(
    "verify",
    "check the data file against its journal (the chain of entries, every record, the "
    "deletions), or the central store's copy of a journal",
    DeclareVerify, RunVerify));

}  // namespace
}  // namespace ionlog::cli
