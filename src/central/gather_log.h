// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer's log, shared by its threads: trouble is told once until
// something else happened; every skipped message is told.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace ionlog {

class GatherLog {
 public:
  explicit GatherLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}

  void Trouble(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text != last_) Write(text);
    last_ = text;
  }
  void Tell(const std::string& text) {
    std::lock_guard lock(mutex_);
    Write(text);
  }

 private:
  void Write(const std::string& text) {
    if (sink_) sink_(text);
  }
  std::mutex mutex_;
  std::function<void(const std::string&)> sink_;
  std::string last_;
};

}  // namespace ionlog
