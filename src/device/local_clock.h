// The computer's local date and time as the measurement texts need them; the
// worker takes the clock as a function so that a test can fix the moment.
#pragma once

#include <functional>

namespace ionlog {

struct LocalDateTime {
  int year = 2000;  // four digits
  int month = 1;    // 1..12
  int day = 1;
  int hour = 0;  // 0..23
  int minute = 0;
  int second = 0;
};

using LocalClock = std::function<LocalDateTime()>;

LocalDateTime LocalNow();

}  // namespace ionlog
