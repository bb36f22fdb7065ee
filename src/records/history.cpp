// SPDX-License-Identifier: GPL-3.0-or-later
// Journal entries in words.
#include "records/history.h"

#include <fstream>

#include "records/journal_entry.h"

namespace ionlog {

namespace {

// Turns journal lines into HistoryEntry values, and these into lines of text. ReadHistory takes
// the file line by line through one JournalReader, fills in the times and the user, lets Describe
// put the event and its details into words, and hands the result to visit before it reads on.
// IsAbout and HistoryLine work on a finished entry alone.
std::string Quoted(const JournalDetails& text) {
  return "\"" + (text.is_string() ? text.get<std::string>() : text.dump()) + "\"";
}

// A missing key gives "", a string comes without quotes, and other values come as JSON, so the
// number 12 gives "12".
std::string Text(const JournalDetails& entry, const char* key) {
  if (!entry.contains(key)) return {};
  const JournalDetails& value = entry[key];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// What an entry says beside its event, in words.
void Describe(const JournalDetails& entry, HistoryEntry& out) {
  const std::string event = Text(entry, "event");
  const std::int64_t record = entry.value("record", std::int64_t{0});
  // One record is the range record..record; without the key both ends are 0 and IsAbout does not
  // match.
  out.first = out.last = record;
  std::string& text = out.text;
  // Joins the parts with ", " and drops empty ones, so a key that may be missing can be passed
  // without a check.
  auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
  };
  if (event == "created") {
    out.event = "file made";
    add("identity " + Text(entry, "id"));
  } else if (event == "joined" || event == "copied" || event == "finding") {
    out.event = event == "joined"   ? "file first seen, taken as it was"
                : event == "copied" ? "file made as a copy"
                                    : "found on opening";
    add(Text(entry, "finding"));
    if (event == "copied") {
      add("from " + Text(entry, "from") + " (identity " + Text(entry, "from_id") +
          ", its last entry " + Text(entry, "from_last") + ")");
    }
    add(Text(entry, "rows") + " records");
    if (entry.contains("id")) add("identity " + Text(entry, "id"));
  } else if (event == "opened") {
    out.event = "opened";
    add("by " + Text(entry, "program") + " " + Text(entry, "version"));
    add(Text(entry, "records") + " records");
  } else if (event == "closed") {
    out.event = "closed";
    add(Text(entry, "records") + " records");
  } else if (event == "row") {
    out.event = "row stored";
    add("N " + Text(entry, "n"));
    add("from " + Text(entry, "source"));
    if (entry.contains("sample")) add("sample " + Quoted(entry["sample"]));
  } else if (event == "remark" || event == "changed") {
    out.event = event == "remark" ? "remark changed" : "record stored anew";
    for (const auto& change : entry.value("changes", JournalDetails::array())) {
      // A remark's change goes without a field name: "a" -> "b". Other changes put the field in
      // front. A missing old or new value shows as "null".
      add((event == "remark" ? std::string() : Text(change, "field") + " ") +
          Quoted(change.value("old", JournalDetails())) + " -> " +
          Quoted(change.value("new", JournalDetails())));
    }
  } else if (event == "deleted") {
    out.event = "row deleted";
  } else if (event == "cleared") {
    out.event = "table cleared";
    add(Text(entry, "rows") + " rows");
  } else if (event == "restored") {
    out.event = "clear undone";
    add(Text(entry, "rows") + " rows");
  } else if (event == "saved_as") {
    out.event = "saved as";
    add(Text(entry, "target") + " (identity " + Text(entry, "copy_id") + ")");
  } else if (event == "interrupted") {
    out.event = "taken as stored after an interruption";
    // Without a single record the entry is about a range, given by its own first and last.
    if (record == 0) {
      out.first = entry.value("first", std::int64_t{0});
      out.last = entry.value("last", std::int64_t{0});
    }
    add(Text(entry, "found"));
  } else {
    // The host's own events: polling started, the mode changed, ...
    out.event = event;
    // Lists the details as key and value, so a new kind of event shows up without a change here.
    // The skipped keys, prev aside, have fields of their own in HistoryEntry.
    for (const auto& [key, value] : entry.items()) {
      if (key == "seq" || key == "utc" || key == "local" || key == "event" || key == "prev" ||
          key == "reason") {
        continue;
      }
      add(key + " " + (value.is_string() ? value.get<std::string>() : value.dump()));
    }
  }
  out.reason = Text(entry, "reason");
}

}  // namespace

bool ReadHistory(const std::string& data_file,
                 const std::function<void(const HistoryEntry&)>& visit) {
  std::ifstream in(JournalPathOf(data_file), std::ios::binary);
  if (!in) return false;
  JournalReader reader;
  std::string user;
  std::int64_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // One reader takes all the lines in order, because Journal leaves the date and the zone out of
    // a row's line when they have not changed since an earlier line.
    const JournalDetails entry = reader.Read(line);
    HistoryEntry out;
    if (!entry.is_object()) {
      // A line that is no entry has no number of its own, so its place in the file, counted from
      // 1, stands in.
      out.seq = number;
      out.event = "not a journal entry";
      out.text = line;
      visit(out);
      continue;
    }
    // Entries that name no user get the last one named, so user is kept across rounds: after an
    // entry with lab and bench1, the following ones show lab@bench1.
    if (entry.contains("user")) user = Text(entry, "user") + "@" + Text(entry, "host");
    out.seq = entry.value("seq", std::int64_t{0});
    out.local = Text(entry, "local");
    out.utc = Text(entry, "utc");
    out.user = user;
    Describe(entry, out);
    visit(out);
  }
  return true;
}

bool IsAbout(const HistoryEntry& entry, std::int64_t first, std::int64_t last) {
  // Two ranges overlap when each begins no later than the other ends: an entry on 3-7 is about
  // 5-5, since 7 >= 5 and 3 <= 5. The first test keeps out entries about no record.
  return entry.first > 0 && entry.last >= first && entry.first <= last;
}

std::string HistoryLine(const HistoryEntry& entry) {
  // UTC is cut to its time of day, "03:28:01.123Z", as the local time already shows a date; text
  // without a T is shown whole.
  const std::size_t t = entry.utc.find('T');
  std::string line = entry.local + " (UTC " +
                     (t == std::string::npos ? entry.utc : entry.utc.substr(t + 1)) + ")  " +
                     (entry.user.empty() ? "-" : entry.user) + "  " + entry.event;
  if (entry.first > 0) {
    line += entry.first == entry.last
                ? "  record " + std::to_string(entry.first)
                : "  records " + std::to_string(entry.first) + "-" + std::to_string(entry.last);
  }
  if (!entry.text.empty()) line += "  " + entry.text;
  // The reason follows the text after a comma, or stands in its place after two spaces.
  if (!entry.reason.empty())
    line += (entry.text.empty() ? "  " : ", ") + ("reason: " + entry.reason);
  return line;
}

}  // namespace ionlog
