// SPDX-License-Identifier: GPL-3.0-or-later
// The system's local time, or the clock a test put in its place.
#include "common/local_clock.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace ionlog {
namespace {

// Workers read the clock too, so the override is guarded.
struct Override {
  std::mutex mutex;
  std::function<LocalDateTime()> clock;
};

Override& ClockOverride() {
  static Override instance;
  return instance;
}

}  // namespace

LocalDateTime LocalNow() {
  {
    Override& o = ClockOverride();
    std::lock_guard lock(o.mutex);
    if (o.clock) return o.clock();
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetLocalClock(std::function<LocalDateTime()> clock) {
  Override& o = ClockOverride();
  std::lock_guard lock(o.mutex);
  o.clock = std::move(clock);
}

}  // namespace ionlog
