// SPDX-License-Identifier: GPL-3.0-or-later
// A journal message: one line of a data file's journal as written, published
// on PREFIX/<bench>/journal, keyed by bench, data file and sequence number,
// with what the line gives only by reference to the lines before it (the UTC
// date and local offset of a short row entry, the account and host of the
// session) worked out by the bench. The chain is checked on the lines alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ionlog {

struct JournalMessage {
  std::string bench;
  std::string data_file;  // the data file's identity (a UUID)
  std::int64_t seq = 0;   // the entry's number, from 1
  std::string utc;        // "2026-12-18T03:28:01.123Z"
  std::string local;      // "2026-12-18T06:28:01.123+03:00"
  std::string user;       // the OS account of the entry's session
  std::string host;
  std::string line;  // the entry's line as written, without its line end
};

// What the central table shows of a line, read from the line itself.
struct JournalLineFacts {
  std::string event;  // "" for a line that is not a journal entry  // "row" for a stored row
  std::optional<std::int64_t> record;
  std::optional<std::string> old_value;  // of a change; "FIELD: old; ..." for several fields
  std::optional<std::string> new_value;
  std::optional<std::string> reason;
  std::string hash;       // SHA-256 of the line, hex
  std::string prev_hash;  // the SHA-256 it names of the line before, hex; "" for none
};

// Messages are at most this long: a line with a long remark changed fits.
inline constexpr std::size_t kMaxJournalMessageBytes = 64 * 1024;

std::string JournalTopic(std::string_view prefix, std::string_view bench);

std::string JournalMessageJson(const JournalMessage& message);
// Throws std::runtime_error for a message that breaks the rules (see
// flat_json.h). Its line is taken whatever it holds: the central copy keeps
// what the bench's journal holds, and a line that is no entry breaks the chain.
JournalMessage ParseJournalMessage(std::string_view json);

JournalLineFacts FactsOfLine(std::string_view line);

}  // namespace ionlog
