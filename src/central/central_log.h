// SPDX-License-Identifier: GPL-3.0-or-later
// The log of the publisher and of the gatherer, shared by their threads: a
// state (a lost broker, a database that is back) is told once until another
// is told; an event (a skipped message) is told every time.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace ionlog {

class CentralLog {
 public:
  explicit CentralLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}

  void TellOnce(const std::string& text) {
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
