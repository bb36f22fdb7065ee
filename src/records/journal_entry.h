// SPDX-License-Identifier: GPL-3.0-or-later
// The two forms of a journal line, and reading either as one entry.
//
// The full form (what the first journals hold, one self-contained object a
// line): {"seq", "utc", "local", "event", details..., "prev" in hex}.
// The compact form (written now, for a small journal):
//   {"s": seq, "t": UTC time, "z": offset of the local time, "e": event,
//    details..., "p": base64 SHA-256 of the line before}
// and a stored row as {"s", "t", "row": record, "n", "src", "sample",
// "h": base64 SHA-256 of the record, "p"}: no "e", "src" only when not "poll".
// "t" is the time of day alone ("03:28:01.123Z") in a row entry whose UTC
// date is that of the entry before it; "z" is left out of a row entry whose
// offset is that of the entry before it. Both are given in full in every
// other entry, so a program's first entry always carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/journal.h"

namespace ionlog {

// Reads the lines of one journal in order, taking the date and offset a
// compact row entry leaves out from the entries before it.
class JournalReader {
 public:
  // kForCheck leaves "local" out of a compact entry and its digests as
  // written, in base64 (DigestFromText reads both): a check has no use for
  // the one nor the hex of the others, and reads a million entries.
  enum Use { kForPeople, kForCheck };
  explicit JournalReader(Use use = kForPeople) : use_(use) {}

  // The entry of line in the full form's names (digests in hex, "local"
  // worked out from the UTC time and the offset, "source" of a row given);
  // a discarded value when the line is not a JSON object.
  JournalDetails Read(std::string_view line);

  // A compact row entry, the bulk of any journal, as a check needs it.
  struct Row {
    std::int64_t seq = 0;
    std::int64_t record = 0;
    std::int64_t n = 0;
    std::string sha256;  // "h" as written
    std::string prev;    // "p" as written
  };
  // Reads line as a compact row entry of whole numbers and texts (the form
  // the journal writes) without making a document of it, which costs more
  // than the parse itself: false, and nothing taken from it, for any other
  // line, which Read reads as before.
  bool ReadRow(std::string_view line, Row& row);

 private:
  Use use_;
  std::string date_;  // "2026-12-18": the UTC date of the entry before
  std::string offset_ = "+00:00";
};

// The local time of utc ("2026-12-18T03:28:01.123Z") at offset ("+03:00"):
// "2026-12-18T06:28:01.123+03:00"; utc itself when either is not understood.
std::string LocalTimeOf(std::string_view utc, std::string_view offset);

}  // namespace ionlog
