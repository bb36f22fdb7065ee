// SPDX-License-Identifier: GPL-3.0-or-later
// What the table writes, as journal entries.
#include "records/table_journal.h"

#include <filesystem>
#include <utility>

#include "platform/account.h"
#include "records/journal_check.h"
#include "records/publish_state.h"
#include "storage/field_codec.h"
#include "storage/table_file.h"

namespace ionlog {

namespace {

// Turns the writes a measurement table reports into entries of the journal beside its file. Told
// receives each report: an open for writing ends the journal before it and starts the next through
// Opened, which either describes a file new to journaling or has Recheck compare file and journal.
// Later writes become entries until Closed ends the session. For a Save as, Closed leaves the
// copy's identity and origin in members that the next Opened reads, so the target must be set
// before the source closes. Journal errors caught on the way are kept in finding_ for the host.
std::string TextOfField(const FieldInfo& field, std::string_view record) {
  return std::string(TrimTrailingBlanks(
      record.substr(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width))));
}

// The identity the file's publishing state carries, made and kept now when it
// has none (id: the one to give it then).
std::string IdentityOf(const std::string& path, std::string id = {}) {
  std::error_code unknown;
  // With an error code given, exists does not throw: a path that cannot be examined counts as
  // having no state.
  if (id.empty() && std::filesystem::exists(PublishStatePath(path), unknown)) {
    return LoadPublishState(path).id;
  }
  PublishState state = LoadPublishState(path);
  // A given identity starts with nothing sent or confirmed, whatever state was kept at this path
  // before.
  if (!id.empty()) state = PublishState{id, 0, {}, {}, {}, 0};
  // Saved before it is returned, so an identity made here is on disk by the time a journal entry
  // names it.
  SavePublishState(path, state);
  return state.id;
}

}  // namespace

TableJournal::TableJournal(MeasurementTable& table, std::string program)
    : table_(table), program_(std::move(program)) {
  subscription_ = table_.Listen([this](const FileWrite& write) { Told(write); });
}

TableJournal::~TableJournal() {
  // Listening stops first, so that no report arrives while the last entries are written and the
  // members go away.
  subscription_.Stop();
  Closed();
}

void TableJournal::SetSource(std::string source) { source_ = std::move(source); }
void TableJournal::SetSample(std::string sample) { sample_ = std::move(sample); }
void TableJournal::SetReason(std::string reason) { reason_ = std::move(reason); }
void TableJournal::SetSaveAsTarget(std::string target) {
  save_target_ = std::move(target);
  // Closed makes a new identity only while this is empty, so clearing it lets each new target have
  // its own.
  copy_id_.clear();
  copied_from_ = JournalDetails();
}

std::string TableJournal::TakeFinding() { return std::exchange(finding_, std::string()); }

void TableJournal::Note(std::string_view event, JournalDetails details) {
  if (!journal_) return;
  try {
    journal_->Add(event, std::move(details));
    // No row need be written after this entry, so it asks for a sync itself.
    table_.SyncSoon();
  } catch (const std::exception& e) {
    finding_ = std::string("the journal cannot be written: ") + e.what();
  }
}

void TableJournal::Flush() {
  if (!journal_) return;
  try {
    journal_->Flush();
  } catch (const std::exception& e) {
    finding_ = std::string("the journal cannot be written: ") + e.what();
  }
}

void TableJournal::AddReason(JournalDetails& details) {
  if (!reason_.empty()) details["reason"] = std::exchange(reason_, std::string());
}

std::int64_t TableJournal::NumberOf(std::string_view record) const {
  // 0 stands for no number: the file has no N field, or its text is not an integer.
  if (n_field_ < 0) return 0;
  const FieldInfo& field = fields_[static_cast<std::size_t>(n_field_)];
  return DecodeInteger(record.substr(static_cast<std::size_t>(field.offset),
                                     static_cast<std::size_t>(field.width)))
      .value_or(0);
}

void TableJournal::Told(const FileWrite& write) {
  using Kind = FileWrite::Kind;
  try {
    if (write.kind == Kind::kOpened) {
      // A journal still open belongs to the file before and gets its closing entry first; without
      // one this does nothing.
      Closed();
      if (table_.Writable()) Opened(std::string(write.path), write.last);
      return;
    }
    // So it is for a file opened read-only, or one whose journal could not be opened: its writes
    // pass without entries.
    if (!journal_) return;
    switch (write.kind) {
      case Kind::kClosed:
        Closed();
        break;
      case Kind::kAppended:
        // The count follows even when no record bytes come with the report; Closed writes it into
        // the closing entry.
        records_ = write.last;
        if (!write.record.empty()) {
          journal_->AddRow(write.first, NumberOf(write.record), write.record, source_, sample_);
        }
        break;
      case Kind::kRewritten:
        Rewritten(write.first, write.before, write.record);
        break;
      case Kind::kDeleted: {
        JournalDetails details{{"record", write.first},
                               {"sha256", HexOf(RecordDigest(write.before))}};
        AddReason(details);
        journal_->Add("deleted", std::move(details));
        break;
      }
      case Kind::kCleared: {
        JournalDetails details{{"rows", write.rows}, {"last", write.last}};
        AddReason(details);
        journal_->Add("cleared", std::move(details));
        break;
      }
      case Kind::kRestored:
        journal_->Add("restored",
                      {{"rows", write.rows}, {"first", write.first}, {"last", write.last}});
        break;
      case Kind::kOpened:
        break;
    }
  } catch (const std::exception& e) {
    // The exception ends here: a failing journal does not make the table's own write fail.
    finding_ = std::string("the journal cannot be written: ") + e.what();
  }
}

void TableJournal::Rewritten(std::int64_t record, std::string_view before, std::string_view after) {
  JournalDetails changes = JournalDetails::array();
  bool note_only = true;
  for (const FieldInfo& field : fields_) {
    const std::string old_text = TextOfField(field, before);
    const std::string new_text = TextOfField(field, after);
    // The texts are compared without trailing blanks, while the digests below cover the whole
    // records.
    if (old_text == new_text) continue;
    // One other field is enough to clear this: NOTE alone gives "remark", NOTE and N together give
    // "changed".
    note_only = note_only && field.name == "NOTE";
    changes.push_back({{"field", field.name}, {"old", old_text}, {"new", new_text}});
  }
  JournalDetails details{{"record", record},
                         {"n", NumberOf(after)},
                         {"changes", std::move(changes)},
                         {"before", HexOf(RecordDigest(before))},
                         {"sha256", HexOf(RecordDigest(after))}};
  AddReason(details);
  journal_->Add(note_only ? "remark" : "changed", std::move(details));
}

void TableJournal::Opened(const std::string& path, std::int64_t records) {
  path_ = path;
  records_ = records;
  // Fields and the place of N are set before Recheck runs, since NumberOf needs both.
  fields_ = table_.Fields();
  n_field_ = table_.FieldIndex("N");
  const bool copy = !save_target_.empty() && table_.IsOpenFile(save_target_);
  try {
    journal_ = std::make_unique<Journal>(path);
  } catch (const std::exception& e) {
    finding_ = std::string("the journal cannot be written: ") + e.what();
    // journal_ stays null, so the file remains open in the table while Told and Note do nothing
    // for it.
    return;
  }
  // The callback holds a bare pointer to the journal, so Closed must take it back before the
  // journal is destroyed.
  table_.SyncAlongside([journal = journal_.get()] { journal->SyncWithRows(); });
  if (journal_->WasEmpty()) {
    const auto table = OpenTableFile(path, OpenMode::kReadOnly, records);
    // A copy takes the identity that the source's saved_as entry already names, so the two
    // journals agree on it.
    JournalDetails details{{"id", IdentityOf(path, copy ? copy_id_ : std::string())},
                           {"user", AccountName()},
                           {"host", HostName()}};
    if (copy) details.update(copied_from_);
    details.update(RowsAsTheyAre(*table));
    // A file without records is "created"; one that held rows before its journal began is
    // "joined".
    journal_->Add(copy ? "copied" : records == 0 ? "created" : "joined", std::move(details));
  } else {
    // Runs before the "opened" entry is added, so the check meets the journal as the last session
    // left it.
    Recheck(path, records);
  }
  journal_->Add("opened", {{"user", AccountName()},
                           {"host", HostName()},
                           {"program", program_},
                           {"version", IONLOG_VERSION},
                           {"records", records}});
  table_.SyncSoon();
}

void TableJournal::Recheck(const std::string& path, std::int64_t records) {
  const CheckOptions options{.recorded_findings_count = false, .known_complete = records};
  JournalCheck check = CheckJournal(path, options);
  if (check.intact) return;
  const auto table = OpenTableFile(path, OpenMode::kReadOnly, records);
  std::string bytes;
  // After an orderly close nothing can be missing from the journal, so a mismatch then goes
  // straight to the finding below.
  if (journal_->LastEventAtOpen() != "closed") {
    // The program was ended without closing the file: the entry of the last
    // record it stored anew, and those of the last rows it stored, may not
    // have reached the journal. They are taken as the file holds them.
    if (check.record > 0) {
      table->ReadRecords(check.record, 1, bytes);
      journal_->Add("interrupted", {{"record", check.record},
                                    {"n", NumberOf(bytes)},
                                    {"found", check.discrepancy},
                                    {"deleted", bytes[0] == '*'},
                                    {"sha256", HexOf(RecordDigest(bytes))}});
      // Checked again, so that the tail is judged with the entry just added.
      check = CheckJournal(path, options);
    }
    if (check.tail_first > 0) {
      journal_->Add("interrupted", {{"first", check.tail_first}, {"last", check.records}});
      // With tail_first 98 and 100 records, rows 98, 99 and 100 each get an entry, marked
      // "recovered" and without a sample.
      for (std::int64_t r = check.tail_first; r <= check.records; ++r) {
        table->ReadRecords(r, 1, bytes);
        journal_->AddRow(r, NumberOf(bytes), bytes, "recovered", "");
      }
      // Row entries wait for a sync of the rows; they are written out now so that the next check
      // finds them.
      journal_->Flush();
      check = CheckJournal(path, options);
    }
    if (check.intact) return;
  }
  // Reached when the mismatch outlasts the entries above, or when the last session had closed
  // properly.
  finding_ = check.discrepancy;
  JournalDetails details{{"finding", check.discrepancy}};
  details.update(RowsAsTheyAre(*table));
  journal_->Add("finding", std::move(details));
}

void TableJournal::Closed() {
  if (!journal_) return;
  table_.SyncAlongside({});  // from here the journal syncs itself
  try {
    // The identity is made once for each target: when the copy itself closes later, copy_id_ is
    // set and no second saved_as is written.
    if (!save_target_.empty() && copy_id_.empty()) {
      copy_id_ = NewUuid();
      journal_->Add("saved_as", {{"target", save_target_}, {"copy_id", copy_id_}});
      // Taken after the saved_as entry and before the closing one, then handed to the copy's first
      // entry as from_last.
      const std::string last = journal_->Flush();
      copied_from_ = {{"from", path_},
                      {"from_id", IdentityOf(path_)},
                      {"from_last", last}};
    }
    // Recheck looks for this event at the next open to tell an orderly end from an interrupted
    // one.
    journal_->Add("closed", {{"records", records_}});
    journal_->Close();
  } catch (const std::exception& e) {
    finding_ = std::string("the journal cannot be written: ") + e.what();
  }
  // Dropped even when the closing entry failed, so nothing more is journaled until the next open.
  journal_.reset();
}

}  // namespace ionlog
