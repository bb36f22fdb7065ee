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
  // Takes the next line, entry seq naming prev_text (hex or base64) as the
  // SHA-256 of the line before. The line is named for a person as where and
  // number ("journal line " 7), only on a break, so that a check of a million
  // lines builds no text for them. Returns the break in plain words, or ""
  // when the line follows the one before.
  std::string Take(std::string_view line, std::int64_t seq, std::string_view prev_text,
                   std::string_view where, std::int64_t number);
  // The same for a line's entry as JournalReader read it, which may not be
  // an entry at all.
  std::string Take(std::string_view line, const JournalDetails& entry, std::string_view where,
                   std::int64_t number);
  // The entries taken, all unbroken.
  std::int64_t Entries() const { return entries_; }

 private:
  std::int64_t entries_ = 0;
  Digest previous_{};  // of the line before; none before the first
};

}  // namespace ionlog
