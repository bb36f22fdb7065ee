// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer's log, shared by its threads: trouble is told once until
// something else happened; every skipped message is told.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ionlog {

// A library's message (libpq's end in a newline and may span lines;
// libmosquitto's end in a full stop) as one clause to build a sentence on:
// runs of white space made one space, the full stop at the end left out.
inline std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!space) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
  return line;
}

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
