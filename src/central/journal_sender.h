// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's side of publishing a data file's journal: follows the journal
// as it grows, makes a message of each whole line, and keeps every line the
// central store has not confirmed (a contiguous mark, kept in .central) to
// send again, as the rows are. Used on the publisher's thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "central/record_set.h"
#include "records/journal_entry.h"
#include "storage/file_io.h"

namespace ionlog {

class JournalSender {
 public:
  explicit JournalSender(std::string bench) : bench_(std::move(bench)) {}

  // Follows the journal of data_file (none for ""), whose file identity is id
  // and whose entries 1..confirmed the central store holds.
  void Switch(const std::string& data_file, const std::string& id, std::int64_t confirmed);
  // Reads the whole lines the journal gained, as long as not too many wait
  // for receipts. Returns why it cannot be read ("" when it can, or when there
  // is no journal yet).
  std::string Read();
  // The next line to publish: its entry number and message; nullptr for none.
  const std::pair<std::int64_t, std::string>* Next() const;
  void Sent() { ++sent_; }
  // Entries the central store holds (a receipt's runs); true when the mark moved.
  bool Confirm(const std::vector<std::pair<std::int64_t, std::int64_t>>& runs);
  // Every line not yet confirmed goes out again.
  void SendAgain() { sent_ = 0; }
  // Entries 1..Confirmed() are in the central store.
  std::int64_t Confirmed() const { return confirmed_.FirstMissingFrom(1) - 1; }
  // Lines sent that no receipt covers yet.
  bool SentUnconfirmed() const { return sent_ > 0; }
  // Every line read is confirmed, and the journal was read to its end.
  bool AllConfirmed() const { return waiting_.empty() && at_end_; }

 private:
  void Take(std::string_view line);

  const std::string bench_;
  std::string path_;  // of the journal; "" for none
  std::string id_;
  File file_;
  std::int64_t offset_ = 0;
  std::string partial_;  // a line not yet whole
  bool at_end_ = true;
  JournalReader reader_;
  std::string user_;  // of the session's "opened" entry
  std::string host_;
  std::int64_t lines_ = 0;  // lines read
  RecordSet confirmed_;
  std::deque<std::pair<std::int64_t, std::string>> waiting_;  // read, not confirmed
  std::size_t sent_ = 0;  // of waiting_, from its front
};

}  // namespace ionlog
