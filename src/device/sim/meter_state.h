// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated meter knows: its identity, mode list, current mode, unit
// and channel, the live reading, and its notebook.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/local_clock.h"
#include "device/reply_layout.h"

namespace ionlog {

inline constexpr std::size_t kMaxNotebookRecords = 512;

// One measurement as the meter sends it (the live reading or a notebook record).
struct MeterReading {
  std::uint8_t mode = 1;
  std::uint8_t ion = 1;
  std::uint8_t channel = 1;
  std::uint8_t unit = 1;
  float value = 7.0f;
  float temperature = 22.5f;
  LocalDateTime time;  // the meter's clock; only the live reading takes it from the clock
};

struct MeterState {
  std::uint16_t serial_number = 1234;
  std::vector<std::uint8_t> modes;  // mode codes of the mode list, 1 to 48 entries
  std::uint8_t mode_position = 0;   // the current mode, an index into modes
  std::array<std::uint8_t, settings_reply::kUserModes> user_mode_ions{};  // ions of the user modes
  // The live reading's mode, ion, channel, unit, value and temperature.
  MeterReading live;
  std::vector<MeterReading> notebook;  // at most 512 records
};

// A meter with a mode list of common ions, reading pH, and a notebook of
// notebook_records records taken a minute apart before now.
MeterState DemoMeterState(int notebook_records, const LocalDateTime& now);

// The ion code that mode code shows: the code itself, or for the user modes 45
// to 48 the ion chosen for them.
std::uint8_t IonOfMode(const MeterState& state, std::uint8_t mode);

// A plausible reading for the unit code (pH near 7, millivolts, pX, degrees...).
float TypicalValue(std::uint8_t unit);

}  // namespace ionlog
