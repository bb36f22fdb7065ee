// The system's local time, or the clock a test put in its place.
#include "storage/local_clock.h"

#include <ctime>
#include <utility>

namespace ionlog {
namespace {

std::function<LocalDateTime()>& ClockOverride() {
  static std::function<LocalDateTime()> clock;
  return clock;
}

}  // namespace

LocalDateTime LocalNow() {
  if (const auto& clock = ClockOverride()) return clock();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetLocalClock(std::function<LocalDateTime()> clock) { ClockOverride() = std::move(clock); }

}  // namespace ionlog
