// SPDX-License-Identifier: GPL-3.0-or-later
// Maps the position of a row among the rows not marked deleted to its record
// number. A Fenwick tree over the records' live flags: built in one pass at
// open, and each lookup, append or deletion costs O(log n), so clearing a
// table of a million rows one row at a time stays fast. The last lookup is
// remembered, and the row after it is found by looking at the next records,
// so a scan costs O(1) per row.
#pragma once

#include <cstdint>
#include <vector>

namespace ionlog {

class LiveRowIndex {
 public:
  // live[i] tells whether record i + 1 is not marked deleted.
  void Build(const std::vector<std::uint8_t>& live);
  void Clear();
  // Adds the next record of the file.
  void PushBack(bool live);
  // Marks the record at row (0-based, among live rows) as deleted.
  void Remove(std::int64_t row);
  std::int64_t LiveCount() const { return live_count_; }
  // Element i tells whether record i + 1 is live, as Build takes them.
  const std::vector<std::uint8_t>& LiveFlags() const { return live_; }
  // Record number (from 1) of the live row at row (0 <= row < LiveCount()).
  std::int64_t RecordAt(std::int64_t row) const {
    return row == last_row_ ? last_record_ : Find(row);
  }

 private:
  std::int64_t Find(std::int64_t row) const;

  std::int64_t Prefix(std::int64_t records) const;  // live rows among the first records
  void Add(std::int64_t record, int delta);

  std::vector<std::uint32_t> tree_ = {0};  // 1-based Fenwick tree
  std::vector<std::uint8_t> live_;         // live_[i]: record i + 1 is live
  std::int64_t live_count_ = 0;
  // The last lookup; forgotten when rows are removed or rebuilt (an append
  // moves no row).
  mutable std::int64_t last_row_ = -1;
  mutable std::int64_t last_record_ = 0;
};

}  // namespace ionlog
