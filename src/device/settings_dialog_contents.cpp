// SPDX-License-Identifier: GPL-3.0-or-later
// Mode entries read " N ", the code in three places, a gap that keeps the ion
// names in one column, then the ion.
#include "device/settings_dialog_contents.h"

#include <algorithm>
#include <cstdio>

#include "device/name_tables.h"

namespace ionlog {

namespace {

namespace at = settings_reply;

// The user defines the ions of the last modes.
const std::string& ModeIon(const SettingsReply& reply, std::uint8_t mode) {
  if (mode >= at::kFirstUserMode && mode < at::kFirstUserMode + at::kUserModes) {
    return IonNames(reply[at::kUserModeIons + (mode - at::kFirstUserMode)]);
  }
  return IonNames(mode);
}

std::string ModeText(const SettingsReply& reply, std::uint8_t mode) {
  char code[8];
  std::snprintf(code, sizeof code, "%3d", mode);
  return std::string(" N ") + code + std::string(mode <= 9 ? 6 : 5, ' ') + ModeIon(reply, mode);
}

}  // namespace

SettingsDialogContents FillSettingsDialog(const SettingsReply& reply) {
  SettingsDialogContents contents;
  const std::size_t count = std::min<std::size_t>(reply[at::kModeCount], at::kMaxModes);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t mode = reply[at::kModes + k];
    contents.modes.push_back({ModeText(reply, mode), mode});
  }
  const std::uint8_t position = reply[at::kModePosition];
  if (position < contents.modes.size()) {
    contents.mode_index = position;
    contents.mode_text = contents.modes[position].text;
  }
  contents.chan_text = std::to_string(reply[at::kChannel]);
  const std::uint8_t unit = reply[at::kUnit];
  for (std::uint8_t code : UnitGroups(unit)) {
    if (code == unit) contents.unit_index = static_cast<int>(contents.units.size());
    contents.units.push_back({UnitNames(code), code});
  }
  contents.unit_text = UnitNames(unit);
  contents.label_text =
      "Заводской номер прибора  - " +
      std::to_string(reply[at::kSerialNumber] | (reply[at::kSerialNumber + 1] << 8));
  return contents;
}

}  // namespace ionlog
