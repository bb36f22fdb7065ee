// Block cache of table records.
#include "storage/record_cache.h"

#include <algorithm>

#include "storage/table_file.h"

namespace ionlog {

void RecordCache::Reset(const TableFile* file) {
  file_ = file;
  for (Block& block : blocks_) block = Block{};
}

std::string_view RecordCache::Get(std::int64_t n) {
  const std::int64_t length = file_->RecordLength();
  for (const Block& block : blocks_) {
    if (n >= block.first && n < block.first + block.count) {
      return std::string_view(block.bytes).substr((n - block.first) * length, length);
    }
  }
  const std::int64_t per_block = std::max<std::int64_t>(1, kBlockBytes / length);
  Block& block = blocks_[next_victim_];
  next_victim_ = (next_victim_ + 1) % blocks_.size();
  block.first = (n - 1) / per_block * per_block + 1;
  block.count = file_->ReadRecords(block.first, per_block, block.bytes);
  if (n >= block.first + block.count) {
    block.count = 0;
    throw TableError("Invalid DBF file.");
  }
  return std::string_view(block.bytes).substr((n - block.first) * length, length);
}

void RecordCache::Forget(std::int64_t n) {
  for (Block& block : blocks_) {
    if (n >= block.first && n < block.first + block.count) block.count = 0;
  }
}

}  // namespace ionlog
