// Fenwick tree over the live flags of a table's records.
#include "storage/live_row_index.h"

#include <bit>
#include <stdexcept>

namespace ionlog {

void LiveRowIndex::Build(const std::vector<std::uint8_t>& live) {
  tree_.assign(live.size() + 1, 0);
  live_count_ = 0;
  const std::size_t n = live.size();
  for (std::size_t i = 1; i <= n; ++i) {
    tree_[i] += live[i - 1] ? 1 : 0;
    live_count_ += live[i - 1] ? 1 : 0;
    std::size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
}

void LiveRowIndex::Clear() {
  tree_.assign(1, 0);
  live_count_ = 0;
}

void LiveRowIndex::PushBack(bool live) {
  const std::int64_t i = static_cast<std::int64_t>(tree_.size());
  const std::int64_t low = i & -i;
  // The new node covers records i - low + 1 .. i.
  tree_.push_back(static_cast<std::uint32_t>((live ? 1 : 0) + Prefix(i - 1) - Prefix(i - low)));
  if (live) ++live_count_;
}

void LiveRowIndex::Remove(std::int64_t row) {
  Add(RecordAt(row), -1);
  --live_count_;
}

std::int64_t LiveRowIndex::RecordAt(std::int64_t row) const {
  if (row < 0 || row >= live_count_) throw std::out_of_range("row out of range");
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
  return pos + 1;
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
