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
  std::string_view Get(std::int64_t n);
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

  const TableFile* file_ = nullptr;
  std::array<Block, 4> blocks_;
  std::size_t next_victim_ = 0;
};

}  // namespace ionlog
