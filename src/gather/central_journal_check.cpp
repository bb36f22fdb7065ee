// SPDX-License-Identifier: GPL-3.0-or-later
// The central copy of a journal, line by line through the same chain as the
// journal beside a data file.
#include "gather/central_journal_check.h"

#include <set>

#include "gather/measurement_store.h"
#include "records/journal_chain.h"
#include "records/journal_entry.h"

namespace ionlog {

// Replays the stored journal lines of one bench through a JournalChain and words the outcome as a
// verdict. The bench is settled first; then each of its lines must carry the next entry number and
// be accepted by the chain. The first discrepancy ends the walk, so the verdict names just that
// one.
CentralJournalCheck CheckCentralJournal(const std::string& conninfo, const std::string& data_file,
                                        const std::string& bench) {
  const QueryRows rows = CentralJournalLines(conninfo, data_file);
  std::set<std::string> benches;
  for (const auto& row : rows) benches.insert(row[0].value_or(""));
  CentralJournalCheck check;
  // Each bench has a chain of its own, so mixing them would break the numbering; the caller gets
  // the names, with intact false and an empty verdict.
  if (bench.empty() && benches.size() > 1) {
    check.benches.assign(benches.begin(), benches.end());
    return check;
  }
  const std::string chosen = bench.empty() && !benches.empty() ? *benches.begin() : bench;
  const std::string head = "data file " + data_file + (chosen.empty() ? "" : " of bench \"" + chosen + "\"");
  JournalReader reader(JournalReader::kForCheck);
  JournalChain chain;
  std::string discrepancy;
  for (const auto& row : rows) {
    if (row[0].value_or("") != chosen) continue;
    const std::string seq = row[1].value_or("0");
    // After entries 1 and 2 a line numbered 4 is compared with "3", and entry 3 is reported
    // missing. This relies on rows arriving in entry order.
    if (seq != std::to_string(chain.Entries() + 1)) {
      discrepancy = "entry " + std::to_string(chain.Entries() + 1) +
                    " is missing from the central store (not yet gathered, or removed there)";
      break;
    }
    const std::string& line = *row[2];
    discrepancy = chain.Take(line, reader.Read(line), "the central store's entry ", chain.Entries() + 1);
    if (!discrepancy.empty()) break;
  }
  // Without this, an unknown data file or bench would count as intact, as the loop finds nothing
  // to object to.
  if (discrepancy.empty() && chain.Entries() == 0) {
    discrepancy = "the central store holds no journal entry of it";
  }
  check.intact = discrepancy.empty();
  check.verdict = check.intact ? "intact: " + head + ": " + std::to_string(chain.Entries()) +
                                     " journal entries in the central store, the chain unbroken"
                               : "not intact: " + head + ": " + discrepancy;
  return check;
}

}  // namespace ionlog
