// SPDX-License-Identifier: GPL-3.0-or-later
// Following a journal's hash chain line by line: the entries numbered 1, 2,
// 3, ... and each naming the SHA-256 of the line before it as written. Used on
// the journal beside a data file and on the central store's copy of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/journal.h"

namespace ionlog {

class JournalChain {
 public:
  // Takes the next line and its entry as JournalReader read it; where names
  // the line for a person ("journal line 7"). Returns the break in plain
  // words, or "" when the line follows the one before.
  std::string Take(std::string_view line, const JournalDetails& entry, std::string_view where);
  // The entries taken, all unbroken.
  std::int64_t Entries() const { return entries_; }

 private:
  std::int64_t entries_ = 0;
  Digest previous_{};  // of the line before; none before the first
};

}  // namespace ionlog
