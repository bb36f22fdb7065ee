// SPDX-License-Identifier: GPL-3.0-or-later
// Placing a local wall-clock moment in time with the C library's zone.
#include "central/local_zone.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ionlog {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// The wall clock read as if it were UTC.
sys_seconds AsUtc(const LocalDateTime& moment) {
  using namespace std::chrono;
  return sys_days(year(moment.year) / month(static_cast<unsigned>(moment.month)) /
                  day(static_cast<unsigned>(moment.day))) +
         hours(moment.hour) + minutes(moment.minute) + seconds(moment.second);
}

// How far the local clock is ahead of UTC at instant.
seconds OffsetAt(sys_seconds instant) {
  const std::time_t time = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  const LocalDateTime wall{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour,        local.tm_min,     local.tm_sec};
  return AsUtc(wall) - instant;
}

}  // namespace

std::optional<LocalPlacement> PlaceLocal(const LocalDateTime& moment) {
  using namespace std::chrono;
  const year_month_day date{year(moment.year), month(static_cast<unsigned>(moment.month)),
                            day(static_cast<unsigned>(moment.day))};
  if (!date.ok() || moment.hour < 0 || moment.hour > 23 || moment.minute < 0 ||
      moment.minute > 59 || moment.second < 0 || moment.second > 59) {
    return std::nullopt;
  }
  const sys_seconds wall = AsUtc(moment);
  // The offsets a day before and a day after: a zone changes at most once
  // in between, so the moment means wall less one of them, or both.
  const seconds before = OffsetAt(wall - days(1));
  const seconds after = OffsetAt(wall + days(1));
  const bool with_before = OffsetAt(wall - before) == before;
  const bool with_after = OffsetAt(wall - after) == after;
  if (with_before && with_after) {
    const sys_seconds a = wall - before;
    const sys_seconds b = wall - after;
    return LocalPlacement{std::min(a, b), std::max(a, b)};
  }
  // In a skipped hour the clock that shows it has not gone forward yet.
  const sys_seconds only = wall - (with_after && !with_before ? after : before);
  return LocalPlacement{only, only};
}

std::string IsoTimeAt(const LocalDateTime& moment, sys_seconds instant) {
  const long offset = static_cast<long>((AsUtc(moment) - instant).count());
  const long offset_minutes = std::labs(offset) / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", moment.year,
                moment.month, moment.day, moment.hour, moment.minute, moment.second,
                offset < 0 ? '-' : '+', offset_minutes / 60, offset_minutes % 60);
  return text;
}

}  // namespace ionlog
