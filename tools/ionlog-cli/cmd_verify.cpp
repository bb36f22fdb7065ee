// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli verify FILE.dbf: checks the data file against its journal (the
// chain of entries, every record's bytes, the deletions) and prints a one-line
// verdict: "intact: ..." (status 0) or "not intact: ..." with the first
// discrepancy in words (status 1, also for a file without a journal).
#include <cstdio>
#include <string>

#include "commands.h"
#include "records/journal_check.h"
#include "storage/data_files.h"

namespace ionlog::cli {
namespace {

struct VerifyOptions {
  std::string file;
};

void DeclareVerify(CLI::App& command, VerifyOptions& options) {
  command.add_option("FILE.dbf", options.file, "the data file, only read, and its journal")
      ->required();
}

int RunVerify(const VerifyOptions& options) {
  const JournalCheck check = CheckJournal(ToNarrowPath(options.file));
  std::printf("%s\n", VerdictLine(options.file, check).c_str());
  return check.intact ? 0 : 1;
}

const CliRegistrar kVerify(MakeCliCommand(
    "verify",
    "check the data file against its journal: the chain of entries, every record, the deletions",
    DeclareVerify, RunVerify));

}  // namespace
}  // namespace ionlog::cli
