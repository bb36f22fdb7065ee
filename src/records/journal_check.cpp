// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the journal entry by entry, then reads the data file record by
// record against what the replay expects.
#include "records/journal_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "records/journal.h"
#include "records/journal_chain.h"
#include "records/journal_entry.h"
#include "records/sha256.h"
#include "storage/field_codec.h"
#include "storage/file_io.h"
#include "storage/table_file.h"

namespace ionlog {

namespace {

// Builds from the journal a picture of what each record should hold, then compares the data file
// with it in blocks. ReadLines cuts the journal into lines and hands them to Replay, which tests
// each link of the chain before it applies the entry. CheckJournal then reads the table, and the
// first difference found becomes the verdict. Rows taken over as a baseline are also checked
// together, through one hash over their digests, for which Replay keeps the digests from before
// later changes. Records count from 1 and the vectors from 0, hence the "record - 1" throughout.
struct Expected {
  Digest digest{};
  std::int64_t n = 0;
  std::int64_t entry = 0;  // the entry that left the record so; 0: as the baseline took it
  bool deleted = false;
  std::int64_t deleted_by = 0;
};

// What the last entry that took the rows as they were said of them. An empty place in firsts means
// that no later entry has named an earlier digest for that record, so the digest of the file's
// present bytes goes into the hash instead.
struct Baseline {
  std::int64_t entry = 0;
  std::int64_t rows = 0;
  Digest rows_digest{};
  std::vector<std::optional<Digest>> firsts;  // a record's digest when the baseline took it
};

// Sixteen hex digits, the first 8 bytes of the digest: enough to tell two apart in a message.
std::string Short(const Digest& digest) { return HexOf(digest).substr(0, 16); }

std::string InQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The state of the table as the journal tells it, entry by entry. records_ and known_ are resized
// together and must stay the same length, since one index serves both.
class Replay {
 public:
  // Takes one line; false (with the discrepancy set) when the chain breaks.
  bool Take(std::string_view line, std::int64_t number, const CheckOptions& options) {
    // The quick way for a compact row, without building JSON. When it fails, row_ may be half
    // filled, so nothing of it is used and the line is parsed again from the start below.
    if (reader_.ReadRow(line, row_)) {
      std::string broken = chain_.Take(line, row_.seq, row_.prev, "journal line ", number);
      if (!broken.empty()) return Break(std::move(broken));
      entries_ = row_.seq;
      last_event_ = "row";
      ApplyRow(row_.record, row_.n, row_.sha256, row_.seq);
      return true;
    }
    const JournalDetails entry = reader_.Read(line);
    std::string broken = chain_.Take(line, entry, "journal line ", number);
    // Must come before Apply: a line that is no JSON object ends here, and Apply reads its fields
    // as those of an object. It also keeps an entry out of the picture when its link is broken.
    if (!broken.empty()) return Break(std::move(broken));
    const std::int64_t seq = chain_.Entries();
    entries_ = seq;
    // Set before Apply, which takes the event from last_event_ and not from the entry.
    last_event_ = entry.value("event", std::string());
    Apply(entry, seq, options);
    return true;
  }

  // Puts a new Expected in place of the old one, so an earlier deletion mark goes with it. An
  // entry with a record number below 1 or an unreadable digest changes nothing. A number past the
  // end makes both vectors longer first.
  void ApplyRow(std::int64_t record, std::int64_t n, std::string_view sha256, std::int64_t seq) {
    Digest digest{};
    if (record < 1 || !DigestFromText(sha256, digest)) return;
    if (static_cast<std::size_t>(record) > records_.size()) {
      records_.resize(static_cast<std::size_t>(record));
      known_.resize(records_.size(), false);
    }
    records_[record - 1] = Expected{digest, n, seq};
    known_[record - 1] = true;
  }

  void Apply(const JournalDetails& entry, std::int64_t seq, const CheckOptions& options) {
    const std::string& event = last_event_;
    const std::int64_t record = entry.value("record", std::int64_t{0});
    Digest digest{};
    if (event == "created" || event == "joined" || event == "copied" || event == "finding") {
      // A new baseline starts the records over: what earlier entries said of them is dropped, and
      // each is unknown until a later entry gives its digest.
      baseline_ = Baseline{};
      baseline_.entry = seq;
      baseline_.rows = entry.value("rows", std::int64_t{0});
      DigestFromText(entry.value("rows_sha256", std::string()), baseline_.rows_digest);
      baseline_.firsts.assign(static_cast<std::size_t>(std::max<std::int64_t>(baseline_.rows, 0)),
                              std::nullopt);
      records_.assign(baseline_.firsts.size(), Expected{});
      known_.assign(baseline_.firsts.size(), false);
      for (const auto& range : entry.value("deleted", JournalDetails::array())) {
        if (!range.is_array() || range.size() != 2 || !range[0].is_number_integer() ||
            !range[1].is_number_integer()) {
          continue;
        }
        // The range is cut to the rows of the baseline, so that the loop stays inside records_:
        // with 10 rows, [8, 12] marks records 8, 9 and 10.
        const std::int64_t from = std::max<std::int64_t>(range[0].get<std::int64_t>(), 1);
        const std::int64_t to = std::min<std::int64_t>(range[1].get<std::int64_t>(), baseline_.rows);
        for (std::int64_t r = from; r <= to; ++r) {
          records_[r - 1].deleted = true;
          records_[r - 1].deleted_by = seq;
        }
      }
      // The first recorded finding is kept and the later ones are passed over. It is held apart
      // from discrepancy_, because the replay goes on and the file is still compared.
      if (event == "finding" && options.recorded_findings_count && finding_.empty()) {
        finding_ = "entry " + std::to_string(seq) + " records a discrepancy found on " +
                   entry.value("utc", std::string()) + ": " + entry.value("finding", std::string());
      }
    } else if (event == "row") {
      ApplyRow(record, entry.value("n", std::int64_t{0}), entry.value("sha256", std::string()), seq);
    } else if ((event == "remark" || event == "changed" || event == "deleted") && record >= 1 &&
               static_cast<std::size_t>(record) <= records_.size()) {
      Expected& expected = records_[record - 1];
      Digest before{};
      // The first entry to touch a baseline record names the digest it had until then, under
      // "sha256" for a deletion and "before" for the others. It is kept because the file no longer
      // has those bytes once the record is changed, and the baseline hash was made over them.
      // Later entries must not replace it.
      if (!known_[record - 1] && static_cast<std::size_t>(record) <= baseline_.firsts.size() &&
          !baseline_.firsts[record - 1] &&
          DigestFromText(entry.value(event == "deleted" ? "sha256" : "before", std::string()), before)) {
        baseline_.firsts[record - 1] = before;
      }
      if (event == "deleted") {
        expected.deleted = true;
        expected.deleted_by = seq;
      } else if (DigestFromText(entry.value("sha256", std::string()), digest)) {
        expected.digest = digest;
        expected.n = entry.value("n", std::int64_t{0});
        expected.entry = seq;
        known_[record - 1] = true;
        // The text of a changed NOTE is kept so that a mismatch can quote both sides; the last
        // change wins.
        for (const auto& change : entry.value("changes", JournalDetails::array())) {
          if (change.value("field", std::string()) == "NOTE") {
            notes_[record] = change.value("new", std::string());
          }
        }
      }
    } else if (event == "interrupted" && record >= 1 &&
               DigestFromText(entry.value("sha256", std::string()), digest)) {
      // A record stored anew just before the program was ended, whose entry
      // was lost with it: the next open took it as it was.
      if (static_cast<std::size_t>(record) > records_.size()) {
        records_.resize(static_cast<std::size_t>(record));
        known_.resize(records_.size(), false);
      }
      // The deletion flag comes from the entry, because the record is taken as it was found, live
      // or deleted.
      records_[record - 1] = Expected{digest, entry.value("n", std::int64_t{0}), seq,
                                      entry.value("deleted", false), seq};
      known_[record - 1] = true;
      // A note from an earlier entry belongs to the bytes that were replaced.
      notes_.erase(record);
    } else if (event == "cleared") {
      const std::int64_t last = std::min<std::int64_t>(entry.value("last", std::int64_t{0}),
                                                       static_cast<std::int64_t>(records_.size()));
      for (std::int64_t r = 0; r < last; ++r) {
        // A record already deleted keeps the entry that deleted it, so that undoing the clear does
        // not bring it back. If entry 7 deleted record 2 and entry 9 clears 1 to 4, entry 9 marks
        // 1, 3 and 4, and a restore revives just those.
        if (!records_[r].deleted) {
          records_[r].deleted = true;
          records_[r].deleted_by = seq;
        }
      }
      last_clear_ = seq;
    } else if (event == "restored") {
      // An undone clear: the rows that clear marked are live again.
      const std::int64_t last = std::min<std::int64_t>(entry.value("last", std::int64_t{0}),
                                                       static_cast<std::int64_t>(records_.size()));
      // "first" counts from 1 and r from 0. A "first" below 1 gives a negative r, which ends the
      // loop at once.
      for (std::int64_t r = entry.value("first", std::int64_t{1}) - 1; r >= 0 && r < last; ++r) {
        // Compares with the latest clear, so an older one can no longer be undone here. Before the
        // first clear last_clear_ is 0, which matches no deletion, as entries count from 1.
        if (records_[r].deleted && records_[r].deleted_by == last_clear_) {
          records_[r].deleted = false;
        }
      }
    }
  }

  // Returns false so that Take can store the text and stop in one statement.
  bool Break(std::string text) {
    discrepancy_ = std::move(text);
    return false;
  }

  JournalReader reader_{JournalReader::kForCheck};
  JournalReader::Row row_;  // kept, so that its texts keep their room
  JournalChain chain_;
  std::int64_t entries_ = 0;
  std::string last_event_;
  std::int64_t last_clear_ = 0;  // the entry of the last clear
  std::string discrepancy_;
  std::string finding_;
  Baseline baseline_;
  std::vector<Expected> records_;
  // False while no entry since the baseline has given the record's digest; its bytes are then not
  // compared one by one.
  std::vector<bool> known_;
  std::map<std::int64_t, std::string> notes_;
};

// False means that the journal could not be opened. A broken chain still returns true, since a
// journal was found; the caller learns of the break from replay.discrepancy_.
bool ReadLines(const std::string& path, Replay& replay, const CheckOptions& options) {
  File file;
  if (file.Open(path, File::Access::kReadOnly, File::Creation::kOpenExisting) != 0) return false;
  std::string buffer;
  std::string chunk(1 << 20, '\0');
  std::int64_t offset = 0;
  std::int64_t number = 0;
  for (;;) {
    const std::size_t read = file.ReadAt(chunk.data(), chunk.size(), offset);
    if (read == 0) break;
    offset += static_cast<std::int64_t>(read);
    buffer.append(chunk.data(), read);
    std::size_t start = 0;
    // Takes each whole line in the buffer, without its line end. A line split between two chunks
    // waits in the buffer: "ab" at the end of one and "c\n" at the start of the next come out as
    // "abc".
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      if (!replay.Take(std::string_view(buffer).substr(start, end - start), ++number, options)) {
        return true;
      }
    }
    // Removed once a chunk and not once a line, so that the rest of the buffer is not moved for
    // each line.
    buffer.erase(0, start);
  }
  // A torn last line is what a crash leaves: the next open cuts it.
  return true;
}

// The offset counts from the start of the whole record, the flag byte included. An unknown name
// gives "", the same as a blank field.
std::string FieldText(const TableFile& table, std::string_view record, const char* name) {
  for (const FieldInfo& field : table.Fields()) {
    if (field.name == name) {
      return std::string(TrimBlanks(record.substr(static_cast<std::size_t>(field.offset),
                                                  static_cast<std::size_t>(field.width))));
    }
  }
  return {};
}

// Puts a digest mismatch in words, from the most telling to the least: a different N, then a
// different NOTE, and failing both the two shortened digests. The order matters because the first
// that fits is returned.
std::string RecordMismatch(const TableFile& table, std::int64_t record, std::string_view bytes,
                           const Expected& expected, const Digest& actual, const Replay& replay) {
  const std::string head = "record " + std::to_string(record);
  const std::string where = expected.entry > 0 ? " (entry " + std::to_string(expected.entry) + ")"
                                               : "";
  const std::string n = FieldText(table, bytes, "N");
  if (expected.entry > 0 && n != std::to_string(expected.n)) {
    return head + ", field N: the journal says " + std::to_string(expected.n) + where +
           ", the file holds " + n;
  }
  const auto note = replay.notes_.find(record);
  if (note != replay.notes_.end() && FieldText(table, bytes, "NOTE") != note->second) {
    return head + ", field NOTE: the journal says " + InQuotes(note->second) + where +
           ", the file holds " + InQuotes(FieldText(table, bytes, "NOTE"));
  }
  return head + ": its bytes are not those the journal recorded" + where +
         " (a field was changed outside the program: SHA-256 in the journal " +
         Short(expected.digest) + "..., of the file's record " + Short(actual) + "...)";
}

}  // namespace

JournalDetails RowsAsTheyAre(const TableFile& table) {
  Sha256 rows;
  JournalDetails deleted = JournalDetails::array();
  std::string block;
  constexpr std::int64_t kBlock = 4096;
  const std::size_t length = static_cast<std::size_t>(table.RecordLength());
  for (std::int64_t first = 1; first <= table.CountRecords(); first += kBlock) {
    const std::int64_t count = table.ReadRecords(first, kBlock, block);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string_view record = std::string_view(block).substr(i * length, length);
      const Digest digest = RecordDigest(record);
      // The raw digest bytes go in, in record order. CheckJournal builds its hash in the same way,
      // and the two must stay alike or a baseline would no longer match. The deletion flag has no
      // part in the digest, so deletions are listed apart.
      rows.Update(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
      if (record[0] != '*') continue;
      const std::int64_t number = first + i;
      // A record right after the last range makes it longer, otherwise it starts a new one:
      // deleted records 3, 4 and 7 give [3, 4] and [7, 7].
      if (!deleted.empty() && deleted.back()[1].get<std::int64_t>() == number - 1) {
        deleted.back()[1] = number;
      } else {
        deleted.push_back({number, number});
      }
    }
  }
  return {{"rows", table.CountRecords()},
          {"rows_sha256", HexOf(rows.Final())},
          {"deleted", std::move(deleted)}};
}

// Runs the checks in a fixed order, each later one only while no discrepancy is set: the journal
// is there, the chain holds, the records match, the baseline hash matches, no record is missing,
// none is extra, and no finding was recorded.
JournalCheck CheckJournal(const std::string& data_file, CheckOptions options) {
  JournalCheck check;
  auto table = OpenTableFile(data_file, OpenMode::kReadOnly, options.known_complete);
  check.records = table->CountRecords();
  Replay replay;
  check.journal_found = ReadLines(JournalPathOf(data_file), replay, options);
  check.entries = replay.entries_;
  if (!check.journal_found) {
    check.discrepancy = "there is no journal beside it (" + JournalPathOf(data_file) + ")";
    return check;
  }
  // After a break the replay has stopped short, so comparing the records with it would report
  // differences that mean nothing.
  if (!replay.discrepancy_.empty()) {
    check.discrepancy = replay.discrepancy_;
    return check;
  }
  const std::int64_t journaled = static_cast<std::int64_t>(replay.records_.size());
  // Records past the shorter of the two have nothing to be compared with; the counts at the end
  // deal with them.
  const std::int64_t common = std::min(journaled, check.records);
  Sha256 rows_digest;
  std::string block;
  constexpr std::int64_t kBlock = 4096;
  const std::size_t length = static_cast<std::size_t>(table->RecordLength());
  for (std::int64_t first = 1; first <= common && check.discrepancy.empty(); first += kBlock) {
    // The last block is cut at common: with 5000 records in common, the second block starts at
    // 4097 and asks for 904.
    const std::int64_t count = table->ReadRecords(first, std::min(kBlock, common - first + 1), block);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t record = first + i;
      const std::string_view bytes = std::string_view(block).substr(i * length, length);
      const Digest actual = RecordDigest(bytes);
      const Expected& expected = replay.records_[record - 1];
      const bool deleted = bytes[0] == '*';
      if (record <= replay.baseline_.rows) {
        const auto& first_digest = replay.baseline_.firsts[record - 1];
        // Rebuilds the hash as it was at the baseline. With 3 rows of which record 2 was changed
        // since, it runs over the file's digest of 1, the earlier digest of 2 and the file's
        // digest of 3.
        const Digest taken = first_digest ? *first_digest : actual;
        rows_digest.Update(std::string_view(reinterpret_cast<const char*>(taken.data()), taken.size()));
      }
      if (replay.known_[record - 1] && actual != expected.digest) {
        check.record = record;
        check.discrepancy = RecordMismatch(*table, record, bytes, expected, actual, replay);
        break;
      }
      // Compared on its own, because RecordDigest reads the flag as live and so cannot show a
      // deletion.
      if (deleted != expected.deleted) {
        check.record = record;
        check.discrepancy =
            deleted ? "record " + std::to_string(record) +
                          " is marked deleted in the file, but the journal records no deletion"
                    : "record " + std::to_string(record) +
                          " is live in the file, but the journal records its deletion (entry " +
                          std::to_string(expected.deleted_by) + ")";
        break;
      }
    }
  }
  // Needs every baseline row to have gone into the hash. When the file is shorter than the
  // baseline the hash is left alone, and the next check names the rows that are gone.
  if (check.discrepancy.empty() && replay.baseline_.rows > 0 &&
      replay.baseline_.rows <= check.records && rows_digest.Final() != replay.baseline_.rows_digest) {
    check.discrepancy = "records 1-" + std::to_string(replay.baseline_.rows) +
                        " are not the rows the journal took as they were at entry " +
                        std::to_string(replay.baseline_.entry) +
                        " (a record among them was changed outside the program)";
  }
  // With 8 records in the file and 10 in the journal, the message names records 9-10.
  if (check.discrepancy.empty() && check.records < journaled) {
    check.discrepancy = "the file holds " + std::to_string(check.records) +
                        " records, the journal " + std::to_string(journaled) + ": records " +
                        std::to_string(check.records + 1) + "-" + std::to_string(journaled) +
                        " were removed outside the program";
  }
  if (check.discrepancy.empty() && check.records > journaled) {
    // Set in this case alone, so that a caller can tell added rows from other discrepancies: 12
    // records against 10 journaled gives 11.
    check.tail_first = journaled + 1;
    check.discrepancy = "records " + std::to_string(journaled + 1) + "-" +
                        std::to_string(check.records) +
                        " are in the file but not in the journal (rows added outside the program)";
  }
  // Comes last, so that a difference present in the file now is reported before one recorded
  // earlier.
  if (check.discrepancy.empty() && !replay.finding_.empty()) check.discrepancy = replay.finding_;
  check.intact = check.discrepancy.empty();
  return check;
}

std::string VerdictLine(const std::string& data_file, const JournalCheck& check) {
  if (check.intact) {
    return "intact: " + data_file + ": " + std::to_string(check.records) + " records, " +
           std::to_string(check.entries) + " journal entries, the chain unbroken";
  }
  return "not intact: " + data_file + ": " + check.discrepancy;
}

}  // namespace ionlog
