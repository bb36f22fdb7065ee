// SPDX-License-Identifier: GPL-3.0-or-later
// Fenwick tree over the live flags of a table's records.
#include "storage/live_row_index.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace ionlog {

void LiveRowIndex::Build(const std::vector<std::uint8_t>& live) {
  tree_.assign(live.size() + 1, 0);
  live_.assign(live.size(), 0);
  live_count_ = 0;
  last_row_ = -1;
  const std::size_t n = live.size();
  for (std::size_t i = 1; i <= n; ++i) {
    live_[i - 1] = live[i - 1] ? 1 : 0;
    tree_[i] += live[i - 1] ? 1 : 0;
    live_count_ += live[i - 1] ? 1 : 0;
    std::size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
}

void LiveRowIndex::Clear() {
  tree_.assign(1, 0);
  live_.clear();
  live_count_ = 0;
  last_row_ = -1;
}

void LiveRowIndex::PushBack(bool live) {
  const std::int64_t i = static_cast<std::int64_t>(tree_.size());
  const std::int64_t low = i & -i;
  // The new node covers records i - low + 1 .. i.
  tree_.push_back(static_cast<std::uint32_t>((live ? 1 : 0) + Prefix(i - 1) - Prefix(i - low)));
  live_.push_back(live ? 1 : 0);
  if (live) ++live_count_;
}

void LiveRowIndex::Remove(std::int64_t row) {
  const std::int64_t record = RecordAt(row);
  Add(record, -1);
  live_[record - 1] = 0;
  --live_count_;
  last_row_ = -1;
}

std::int64_t LiveRowIndex::Find(std::int64_t row) const {
  if (row < 0 || row >= live_count_) throw std::out_of_range("row out of range");
  if (last_row_ >= 0 && row == last_row_ + 1) {
    // The next live record after the last one found; there is one, as row is in range.
    const auto next = std::find(live_.begin() + last_record_, live_.end(), 1);
    last_row_ = row;
    last_record_ = (next - live_.begin()) + 1;
    return last_record_;
  }
  // Descend to the last record whose prefix count is <= row.
  const std::int64_t n = static_cast<std::int64_t>(tree_.size()) - 1;
  std::int64_t pos = 0;
  std::int64_t left = row;
  for (std::int64_t step = std::bit_floor(static_cast<std::uint64_t>(n)); step > 0; step >>= 1) {
    if (pos + step <= n && tree_[pos + step] <= left) {
      pos += step;
      left -= tree_[pos];
    }
  }
  last_row_ = row;
  last_record_ = pos + 1;
  return last_record_;
}

std::int64_t LiveRowIndex::Prefix(std::int64_t records) const {
  std::int64_t sum = 0;
  for (std::int64_t i = records; i > 0; i -= i & -i) sum += tree_[i];
  return sum;
}

void LiveRowIndex::Add(std::int64_t record, int delta) {
  const std::int64_t n = static_cast<std::int64_t>(tree_.size()) - 1;
  for (std::int64_t i = record; i <= n; i += i & -i) tree_[i] += delta;
}

}  // namespace ionlog
