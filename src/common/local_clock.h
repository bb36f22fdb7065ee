// SPDX-License-Identifier: GPL-3.0-or-later
// The local calendar clock: the times of a stored row, header dates and
// automatic folder names come from here, so tests can set "now".
#pragma once

#include <functional>

namespace ionlog {

struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Safe to call from any thread.
LocalDateTime LocalNow();

// Replaces the clock for the whole process; an empty function restores the
// system's local time. For tests.
void SetLocalClock(std::function<LocalDateTime()> clock);

}  // namespace ionlog
