// SPDX-License-Identifier: GPL-3.0-or-later
// Where a moment of the local wall clock lies in time, in the zone the program
// runs in: once on most days, twice in the hour an autumn night repeats, and
// in the hour a spring night skips only by the offset from before it.
// libstdc++ 12 has no time zone database, so the C library places the moment.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/local_clock.h"

namespace ionlog {

// The instants a wall-clock moment can mean: equal unless the moment is one
// of a repeated hour, then the earlier (before the clocks went back) and the
// later one.
struct LocalPlacement {
  std::chrono::sys_seconds earlier;
  std::chrono::sys_seconds later;
  bool Repeated() const { return earlier != later; }
};

// Nothing when the moment is not a real calendar moment.
std::optional<LocalPlacement> PlaceLocal(const LocalDateTime& moment);

// The moment as ISO 8601 with the offset that makes it `instant`
// ("2026-10-25T02:30:00+01:00").
std::string IsoTimeAt(const LocalDateTime& moment, std::chrono::sys_seconds instant);

}  // namespace ionlog
