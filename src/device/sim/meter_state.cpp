// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated meter's initial state.
#include "device/sim/meter_state.h"

#include <algorithm>
#include <chrono>

namespace ionlog {

namespace {

// Shifts a local date and time back by minutes, through the calendar.
LocalDateTime MinutesBefore(const LocalDateTime& time, int minutes) {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{time.year}, month{static_cast<unsigned>(time.month)},
                                      std::chrono::day{static_cast<unsigned>(time.day)}};
  // The minute may go negative here, and the duration sum borrows from hours, days and months:
  // 00:05 less 10 minutes is minute -5 of the day, so 23:55 on the day before.
  const sys_seconds moment =
      day + hours{time.hour} + std::chrono::minutes{time.minute - minutes} + seconds{time.second};
  // Floor, not truncation, keeps the remainder between 0 and 24 hours even before 1970, where the
  // count of seconds is negative.
  const sys_days earlier_day = floor<days>(moment);
  const year_month_day date{earlier_day};
  const hh_mm_ss clock{moment - earlier_day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

}  // namespace

MeterState DemoMeterState(int notebook_records, const LocalDateTime& now) {
  MeterState state;
  state.serial_number = 1234;
  // pH, Eh, nitrate, calcium, potassium, sodium, chloride, fluoride, temperature, one user mode.
  state.modes = {1, 2, 3, 14, 18, 21, 30, 36, 43, 45};
  state.user_mode_ions = {33, 0, 0, 0};
  state.mode_position = 0;
  // Mode and ion have to agree with mode_position: entry 0 of the list is mode 1, which is its own
  // ion.
  state.live = {.mode = 1,
                .ion = 1,
                .channel = 1,
                .unit = 1,
                .value = 7.02f,
                .temperature = 22.5f,
                .time = now};
  // A negative count gives an empty notebook, and one above 512 is cut to 512.
  const int records = std::clamp(notebook_records, 0, static_cast<int>(kMaxNotebookRecords));
  for (int i = 0; i < records; ++i) {
    MeterReading record = state.live;
    // Values cycle through 6.80 to 7.16 and temperatures through 21.0 to 23.0. Since 37 and 41
    // share no factor, a pair would recur only after 1517 records, more than the notebook holds.
    record.value = 6.8f + 0.01f * static_cast<float>(i % 37);
    record.temperature = 21.0f + 0.05f * static_cast<float>(i % 41);
    record.channel = static_cast<std::uint8_t>(1 + i % 3);
    // Oldest first: of 24 records, the first lies 24 minutes before now and the last one minute
    // before.
    record.time = MinutesBefore(now, records - i);
    state.notebook.push_back(record);
  }
  return state;
}

std::uint8_t IonOfMode(const MeterState& state, std::uint8_t mode) {
  namespace at = settings_reply;
  // The range test also keeps the array index valid.
  if (mode >= at::kFirstUserMode && mode < at::kFirstUserMode + at::kUserModes) {
    return state.user_mode_ions[mode - at::kFirstUserMode];
  }
  return mode;
}

float TypicalValue(std::uint8_t unit) {
  switch (unit) {
    case 1:
      return 7.02f;
    case 2:
    case 3:
    case 14:
      return 152.3f;
    case 4:
    case 9:
      return 3.51f;
    case 15:
      return 22.5f;
    case 16:
      return 4.2f;
    default:
      return 1.23e-3f;
  }
}

}  // namespace ionlog
