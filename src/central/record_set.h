// SPDX-License-Identifier: GPL-3.0-or-later
// A set of record numbers kept as runs (first..last), for the records the
// central store confirmed: a million rows in order are one run.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace ionlog {

class RecordSet {
 public:
  void Add(std::int64_t first, std::int64_t last) {
    if (first > last) return;
    auto at = runs_.upper_bound(first);
    if (at != runs_.begin() && std::prev(at)->second >= first - 1) {
      --at;
      first = at->first;
      last = std::max(last, at->second);
      count_ -= at->second - at->first + 1;
      at = runs_.erase(at);
    }
    while (at != runs_.end() && at->first <= last + 1) {
      last = std::max(last, at->second);
      count_ -= at->second - at->first + 1;
      at = runs_.erase(at);
    }
    runs_.emplace(first, last);
    count_ += last - first + 1;
  }
  // The first record from `record` on that the set lacks.
  std::int64_t FirstMissingFrom(std::int64_t record) const {
    const auto at = runs_.upper_bound(record);
    if (at == runs_.begin()) return record;
    const auto& [first, last] = *std::prev(at);
    return last >= record ? last + 1 : record;
  }
  bool Contains(std::int64_t record) const { return FirstMissingFrom(record) != record; }
  // Records of the set from 1 to limit.
  std::int64_t CountUpTo(std::int64_t limit) const {
    std::int64_t count = count_;
    for (auto at = runs_.rbegin(); at != runs_.rend() && at->second > limit; ++at) {
      count -= at->second - std::max(at->first, limit + 1) + 1;
    }
    return count;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> Runs() const {
    return {runs_.begin(), runs_.end()};
  }
  void Clear() {
    runs_.clear();
    count_ = 0;
  }

 private:
  std::map<std::int64_t, std::int64_t> runs_;
  std::int64_t count_ = 0;
};

}  // namespace ionlog
