// SPDX-License-Identifier: GPL-3.0-or-later
// Block cache of table records.
#include "storage/record_cache.h"

#include <algorithm>

#include "storage/table_file.h"

namespace ionlog {

// Serves records from four blocks in memory. A miss reads a whole block over the next victim in
// turn. Changes must be reported through Forget and Appended, or old bytes are served.
void RecordCache::Reset(const TableFile* file) {
  file_ = file;
  record_length_ = file ? file->RecordLength() : 0;
  for (Block& block : blocks_) block = Block{};
  last_hit_ = 0;
}

std::string_view RecordCache::Find(std::int64_t n) {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (n >= blocks_[i].first && n < blocks_[i].first + blocks_[i].count) {
      last_hit_ = i;
      return RecordIn(blocks_[i], n);
    }
  }
  const std::int64_t per_block = RecordsPerBlock();
  Block& block = blocks_[next_victim_];
  block.count = 0;  // holds nothing should the read fail
  // With 100-byte records a block holds 327, so record 700 is read from 699 / 327 * 327 + 1 = 655.
  block.first = (n - 1) / per_block * per_block + 1;
  block.count = file_->ReadRecords(block.first, per_block, block.bytes);
  block.bytes.resize(static_cast<std::size_t>(block.count * record_length_));
  if (n >= block.first + block.count) {
    block.count = 0;
    throw TableError("Invalid DBF file.");
  }
  last_hit_ = next_victim_;
  next_victim_ = (next_victim_ + 1) % blocks_.size();
  return RecordIn(block, n);
}

void RecordCache::Appended(std::int64_t n, std::string_view record) {
  for (Block& block : blocks_) {
    // An empty block is passed over: its old bytes may remain, and the record would land behind
    // them.
    if (block.count > 0 && block.first + block.count == n && block.count < RecordsPerBlock()) {
      block.bytes.append(record);
      ++block.count;
    }
  }
}

std::int64_t RecordCache::RecordsPerBlock() const {
  // A record longer than kBlockBytes still gets a block to itself.
  return std::max<std::int64_t>(1, kBlockBytes / record_length_);
}

void RecordCache::Forget(std::int64_t n) {
  for (Block& block : blocks_) {
    // The whole block goes; Get then misses it even through last_hit_.
    if (n >= block.first && n < block.first + block.count) block.count = 0;
  }
}

}  // namespace ionlog
