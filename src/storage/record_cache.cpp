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
  const std::int64_t per_block = RecordsPerBlock();
  Block& block = blocks_[next_victim_];
  next_victim_ = (next_victim_ + 1) % blocks_.size();
  block.first = (n - 1) / per_block * per_block + 1;
  block.count = file_->ReadRecords(block.first, per_block, block.bytes);
  block.bytes.resize(static_cast<std::size_t>(block.count * length));
  if (n >= block.first + block.count) {
    block.count = 0;
    throw TableError("Invalid DBF file.");
  }
  return std::string_view(block.bytes).substr((n - block.first) * length, length);
}

void RecordCache::Appended(std::int64_t n, std::string_view record) {
  for (Block& block : blocks_) {
    if (block.count > 0 && block.first + block.count == n && block.count < RecordsPerBlock()) {
      block.bytes.append(record);
      ++block.count;
    }
  }
}

std::int64_t RecordCache::RecordsPerBlock() const {
  return std::max<std::int64_t>(1, kBlockBytes / file_->RecordLength());
}

void RecordCache::Forget(std::int64_t n) {
  for (Block& block : blocks_) {
    if (n >= block.first && n < block.first + block.count) block.count = 0;
  }
}

}  // namespace ionlog
