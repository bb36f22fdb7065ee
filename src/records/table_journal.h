// SPDX-License-Identifier: GPL-3.0-or-later
// The lab records of a table: follows every file the table opens for writing
// (MeasurementTable::Listen) into the journal beside it. The file made or first
// seen, each session (who, where, which program), every row stored, every
// record stored anew, deleted or cleared, a Save as; and what the host tells
// it (polling started, the mode changed, ...). On each open the file is checked
// against its journal; a mismatch is recorded and told to the host once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/journal.h"
#include "storage/field_info.h"
#include "storage/measurement_table.h"

namespace ionlog {

class TableJournal {
 public:
  // program: the program's name as the journal records it ("ionlog", "ionlog-cli").
  TableJournal(MeasurementTable& table, std::string program);
  ~TableJournal();
  TableJournal(const TableJournal&) = delete;
  TableJournal& operator=(const TableJournal&) = delete;

  // Where the rows stored from now come from ("poll", "notebook") and the
  // sample they are of ("" for none); recorded with every row.
  void SetSource(std::string source);
  void SetSample(std::string sample);
  const std::string& Sample() const { return sample_; }
  // The reason the operator gave for the next change (a record stored anew, a
  // row deleted, the table cleared); used once.
  void SetReason(std::string reason);
  // Records an event of the host's; nothing while no file is journaled.
  void Note(std::string_view event, JournalDetails details = JournalDetails::object());
  // The next close and open are the table going on in a copy at target (Save
  // as): the source's journal records the copy, the copy's journal begins
  // with where it came from. An empty target ends that.
  void SetSaveAsTarget(std::string target);
  // What the open found: a mismatch between the file and its journal, or a
  // journal that cannot be written; empty when none. Told once.
  std::string TakeFinding();
  // The journal of the open file, when there is one.
  bool Active() const { return journal_ != nullptr; }
  // Writes the entries still waiting (those of rows wait for the rows' next
  // sync, within a second), so that a reader of the journal sees every one
  // made so far.
  void Flush();

 private:
  void Told(const FileWrite& write);
  void Opened(const std::string& path, std::int64_t records);
  // Checks the file against the journal that was there; records what does
  // not match.
  void Recheck(const std::string& path, std::int64_t records);
  void Closed();
  void Rewritten(std::int64_t record, std::string_view before, std::string_view after);
  void AddReason(JournalDetails& details);
  std::int64_t NumberOf(std::string_view record) const;

  MeasurementTable& table_;
  std::string program_;
  std::unique_ptr<Journal> journal_;
  std::string path_;          // the journaled file
  std::int64_t records_ = 0;  // in it
  std::vector<FieldInfo> fields_;
  int n_field_ = -1;
  std::string source_ = "poll";
  std::string sample_;
  std::string reason_;
  std::string save_target_;
  std::string copy_id_;
  JournalDetails copied_from_;
  std::string finding_;
  TableSubscription subscription_;
};

}  // namespace ionlog
