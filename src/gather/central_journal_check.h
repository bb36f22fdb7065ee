// SPDX-License-Identifier: GPL-3.0-or-later
// Checking the central store's copy of a data file's journal as the journal
// beside the file is checked: entries 1, 2, 3, ... each naming the SHA-256 of
// the line before it, recomputed from the lines as the bench wrote them.
#pragma once

#include <string>
#include <vector>

namespace ionlog {

struct CentralJournalCheck {
  bool intact = false;
  std::string verdict;  // one line: "intact: ..." or "not intact: ..."
  // The benches whose copies of the data file's journal the store holds,
  // when more than one and none was chosen (then nothing was checked).
  std::vector<std::string> benches;
};

// The copy of bench (any, when it is the only one: bench "") of the journal
// of the data file whose identity is data_file. Throws DatabaseUnavailable.
CentralJournalCheck CheckCentralJournal(const std::string& conninfo, const std::string& data_file,
                                        const std::string& bench);

}  // namespace ionlog
