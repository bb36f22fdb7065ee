// SPDX-License-Identifier: GPL-3.0-or-later
// Journal messages as flat JSON, and what a line says.
#include "central/journal_message.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "central/flat_json.h"
#include "central/message_fields.h"
#include "central/row_message.h"
#include "records/journal_entry.h"
#include "records/sha256.h"

namespace ionlog {
namespace {

// Writes journal messages as flat JSON, reads them back, and takes from a journal line the facts
// to show. The writer and the parser share their key names and must change together, but only the
// parser checks lengths, the UUID and the number's range. FactsOfLine works on the bare line and
// leaves a fact at its default when the line lacks it.
constexpr std::size_t kMaxNameBytes = 256;

std::optional<std::string> TextOf(const JournalDetails& value) {
  if (value.is_null()) return std::nullopt;
  // Text is given without its JSON quotes; other values as JSON, so the number 12.5 becomes
  // "12.5".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The old or the new side of an entry: its own "old"/"new", or its changes'.
std::optional<std::string> SideOf(const JournalDetails& entry, const char* side) {
  if (entry.contains(side)) return TextOf(entry[side]);
  const JournalDetails changes = entry.value("changes", JournalDetails::array());
  if (!changes.is_array() || changes.empty()) return std::nullopt;
  // A single change gives the bare value, without its field name.
  if (changes.size() == 1 && changes[0].is_object()) return TextOf(changes[0].value(side, JournalDetails()));
  std::string text;
  for (const JournalDetails& change : changes) {
    if (!change.is_object()) continue;
    if (!text.empty()) text += "; ";
    // Old values 1 of field a and 2 of field b give "a: 1; b: 2"; a missing value leaves nothing
    // after the colon.
    text += change.value("field", std::string()) + ": " +
            TextOf(change.value(side, JournalDetails())).value_or("");
  }
  return text;
}

}  // namespace

std::string JournalTopic(std::string_view prefix, std::string_view bench) {
  return std::string(prefix) + "/" + TopicLevel(bench) + "/journal";
}

std::string JournalMessageJson(const JournalMessage& message) {
  return FlatJsonText({{"bench", message.bench},
                       {"data_file", message.data_file},
                       {"seq", message.seq},
                       {"utc", message.utc},
                       {"local", message.local},
                       {"user", message.user},
                       {"host", message.host},
                       {"line", message.line}});
}

JournalMessage ParseJournalMessage(std::string_view json) {
  const JsonObject object = ParseFlatJson(json, kMaxJournalMessageBytes);
  JournalMessage message;
  message.bench = TextField(object, "bench", kMaxNameBytes);
  message.data_file = TextField(object, "data_file", 36);
  if (!IsUuid(message.data_file)) throw std::runtime_error("\"data_file\" is not a UUID");
  // ParseFlatJson keeps numbers as double, which holds every whole number exactly only up to 2^53.
  message.seq = IntegerField(object, "seq", 1, std::int64_t{1} << 53);
  message.utc = TextField(object, "utc", 64);
  message.local = TextField(object, "local", 64);
  message.user = TextField(object, "user", kMaxNameBytes);
  message.host = TextField(object, "host", kMaxNameBytes);
  message.line = TextField(object, "line", kMaxJournalMessageBytes);
  return message;
}

JournalLineFacts FactsOfLine(std::string_view line) {
  const JournalDetails entry = JournalReader(JournalReader::kForCheck).Read(line);
  JournalLineFacts facts;
  // Taken over the line's bytes before the object test, so a line that is no entry still has its
  // hash.
  facts.hash = HexOf(Sha256Of(line));
  if (!entry.is_object()) return facts;
  Digest prev{};
  const JournalDetails prev_text = entry.value("prev", JournalDetails());
  // A "prev" that is not a readable digest leaves prev_hash empty, the same as none.
  if (prev_text.is_string() && DigestFromText(prev_text.get<std::string>(), prev)) {
    facts.prev_hash = HexOf(prev);
  }
  facts.event = TextOf(entry.value("event", JournalDetails())).value_or("");
  const JournalDetails record = entry.value("record", JournalDetails());
  // A number written with a fraction, even 12.0, is not an integer here and leaves record unset.
  if (record.is_number_integer()) facts.record = record.get<std::int64_t>();
  facts.old_value = SideOf(entry, "old");
  facts.new_value = SideOf(entry, "new");
  facts.reason = TextOf(entry.value("reason", JournalDetails()));
  return facts;
}

}  // namespace ionlog
