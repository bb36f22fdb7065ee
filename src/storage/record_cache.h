// SPDX-License-Identifier: GPL-3.0-or-later
// A few blocks of consecutive records of an open table kept in memory, so a
// scan or the grid's on-demand reads cost one read per block, not per row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ionlog {

class TableFile;

class RecordCache {
 public:
  // Binds to a table file (or none) and forgets everything.
  void Reset(const TableFile* file);
  // Record n (from 1); valid until the next call.
  std::string_view Get(std::int64_t n) {
    const Block& block = blocks_[last_hit_];
    if (n >= block.first && n < block.first + block.count) return RecordIn(block, n);
    return Find(n);
  }
  // Record n changed in the file.
  void Forget(std::int64_t n);
  // Record n was appended with these bytes: a block ending just before it
  // takes it, so reading the newest row back costs no read.
  void Appended(std::int64_t n, std::string_view record);

 private:
  struct Block {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::string bytes;
  };
  static constexpr std::size_t kBlockBytes = 32 * 1024;
  std::int64_t RecordsPerBlock() const;
  std::string_view Find(std::int64_t n);  // looks in every block, then reads
  std::string_view RecordIn(const Block& block, std::int64_t n) const {
    return std::string_view(block.bytes)
        .substr(static_cast<std::size_t>((n - block.first) * record_length_),
                static_cast<std::size_t>(record_length_));
  }

  const TableFile* file_ = nullptr;
  std::int64_t record_length_ = 0;
  std::array<Block, 4> blocks_;
  std::size_t next_victim_ = 0;
  std::size_t last_hit_ = 0;  // the block of the last record asked for
};

}  // namespace ionlog
