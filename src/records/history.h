// SPDX-License-Identifier: GPL-3.0-or-later
// The journal as a person reads it: one line an entry, with the local time and
// UTC, who, what happened, to which record, old -> new, and why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/journal.h"

namespace ionlog {

struct HistoryEntry {
  std::int64_t seq = 0;
  std::string local;  // "2026-12-18T06:28:01.123+03:00"
  std::string utc;    // "2026-12-18T03:28:01.123Z"
  std::string user;   // "account@host" of the session the entry belongs to
  std::string event;  // in words: "row stored", "remark changed", ...
  std::int64_t first = 0;  // the records it is about (0: none)
  std::int64_t last = 0;
  std::string text;    // the rest in words: old -> new, ...
  std::string reason;  // why, as the operator gave it; empty: none given
};

// Whether the entry is about one of the records first..last.
bool IsAbout(const HistoryEntry& entry, std::int64_t first, std::int64_t last);

// Reads the journal of data_file entry by entry; false when there is none.
// An entry that is not valid JSON is told as such.
bool ReadHistory(const std::string& data_file, const std::function<void(const HistoryEntry&)>& visit);

// "2026-12-18T06:28:01.123+03:00 (UTC 03:28:01.123Z)  lab@bench1  remark changed  record 2  "" -> "checked"  reason: typo"
std::string HistoryLine(const HistoryEntry& entry);

}  // namespace ionlog
