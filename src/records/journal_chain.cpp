// SPDX-License-Identifier: GPL-3.0-or-later
// One link of a journal's hash chain.
#include "records/journal_chain.h"

#include "records/sha256.h"

namespace ionlog {

// Accepts a line when its number is one more than the last and its "prev" is the SHA-256 of the
// last line, then remembers this line for the next call. The overload for a parsed entry first
// makes sure that both fields exist and have the right type. A break returns before the state
// moves, so Entries() still counts the lines before it.
std::string JournalChain::Take(std::string_view line, std::int64_t seq, std::string_view prev_text,
                               std::string_view where, std::int64_t number) {
  if (seq != entries_ + 1) {
    return std::string(where) + std::to_string(number) + " is entry " + std::to_string(seq) +
           " where entry " + std::to_string(entries_ + 1) +
           " was expected: entries were removed or moved";
  }
  Digest prev{};
  if (!DigestFromText(prev_text, prev) || prev != previous_) {
    return "the chain breaks at entry " + std::to_string(seq) + ": it does not follow entry " +
           std::to_string(seq - 1) + " as written (entry " + std::to_string(seq - 1) + " or " +
           std::to_string(seq) + " was changed, removed or moved)";
  }
  // Hashed over the text as passed in, not over re-written JSON, so even a changed space breaks
  // the next link.
  previous_ = Sha256Of(line);
  entries_ = seq;
  return {};
}

std::string JournalChain::Take(std::string_view line, const JournalDetails& entry,
                               std::string_view where, std::int64_t number) {
  if (!entry.is_object() || !entry.contains("seq") || !entry.contains("prev") ||
      !entry["seq"].is_number_integer() || !entry["prev"].is_string()) {
    return std::string(where) + std::to_string(number) + " is not a journal entry";
  }
  return Take(line, entry["seq"].get<std::int64_t>(), entry["prev"].get_ref<const std::string&>(),
              where, number);
}

}  // namespace ionlog
