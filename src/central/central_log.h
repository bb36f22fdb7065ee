// SPDX-License-Identifier: GPL-3.0-or-later
// The log of the publisher and of the gatherer, shared by their threads: a
// state (a lost broker, a database that is back) is told once until another
// is told; skipped messages are told up to a rate, and the rest counted.
#pragma once

#include <chrono>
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

class CentralLog {
 public:
  using Clock = std::chrono::steady_clock;
  // Of the messages skipped, so many are told in each window; the rest are counted.
  static constexpr int kToldPerWindow = 20;
  static constexpr auto kWindow = std::chrono::seconds(10);

  explicit CentralLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
  ~CentralLog() { Flush(true); }

  void TellOnce(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text != last_) Write(text);
    last_ = text;
  }
  // A message or row left out: the first few of each window are told, the
  // others counted and summed up when the window ends.
  void Skipped(const std::string& text) {
    std::lock_guard lock(mutex_);
    Roll(false);
    if (told_ < kToldPerWindow) {
      ++told_;
      Write(text);
    } else {
      ++untold_;
      last_untold_ = text;
    }
  }
  // Sums up a window that has ended (or, with now, the one going on).
  void Flush(bool now = false) {
    std::lock_guard lock(mutex_);
    Roll(now);
  }

 private:
  void Roll(bool now) {
    const Clock::time_point time = Clock::now();
    if (!now && time - window_start_ < kWindow) return;
    if (untold_ > 0) {
      Write("skipped " + std::to_string(untold_) + " more in the last " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(time - window_start_).count()) +
            " s, the last of them: " + last_untold_);
    }
    window_start_ = time;
    told_ = 0;
    untold_ = 0;
  }
  void Write(const std::string& text) {
    if (sink_) sink_(text);
  }
  std::mutex mutex_;
  std::function<void(const std::string&)> sink_;
  std::string last_;
  Clock::time_point window_start_ = Clock::now();
  int told_ = 0;
  long long untold_ = 0;
  std::string last_untold_;
};

}  // namespace ionlog
