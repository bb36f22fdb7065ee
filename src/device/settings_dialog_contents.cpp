// Mode entries read " N ", the code in three places, a gap that keeps the ion
// names in one column, then the ion.
#include "device/settings_dialog_contents.h"

#include <algorithm>
#include <cstdio>

#include "device/name_tables.h"

namespace ionlog {

namespace {

constexpr std::size_t kModeCountByte = 8;
constexpr std::size_t kMaxModes = 48;

// Modes 45 to 48 are defined by the user; bytes 57 to 60 hold their ions.
const std::string& ModeIon(const SettingsReply& reply, std::uint8_t mode) {
  if (mode >= 45 && mode <= 48) return IonNames(reply[mode + 12]);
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
  const std::size_t count = std::min<std::size_t>(reply[kModeCountByte], kMaxModes);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::uint8_t mode = reply[kModeCountByte + k];
    contents.modes.push_back({ModeText(reply, mode), mode});
  }
  if (reply[7] < contents.modes.size()) {
    contents.mode_index = reply[7];
    contents.mode_text = contents.modes[reply[7]].text;
  }
  contents.chan_text = std::to_string(reply[5]);
  const std::uint8_t unit = reply[6];
  for (std::uint8_t code : UnitGroups(unit)) {
    if (code == unit) contents.unit_index = static_cast<int>(contents.units.size());
    contents.units.push_back({UnitNames(code), code});
  }
  contents.unit_text = UnitNames(unit);
  contents.label_text = "Заводской номер прибора  - " + std::to_string(reply[3] | (reply[4] << 8));
  return contents;
}

}  // namespace ionlog
