// SPDX-License-Identifier: GPL-3.0-or-later
// What the mode/unit/channel dialog shows for a settings reply: built here
// without any widget, applied to the dialog on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/reply.h"

namespace ionlog {

struct ModeItem {
  std::string text;    // " N   7      NO₃ˉ"
  std::uint8_t value;  // the mode code
};

struct UnitItem {
  std::string text;   // the unit's name
  std::uint8_t code;  // what SetUnit sends when this item is chosen
};

struct SettingsDialogContents {
  std::vector<ModeItem> modes;
  int mode_index = -1;  // the current mode; SetMode sends the chosen item's index
  std::string mode_text;
  std::vector<UnitItem> units;  // the current unit's group; empty when it has none
  int unit_index = -1;          // the current unit's item, -1 when not listed
  std::string unit_text;        // the current unit's name, listed or not
  std::string chan_text;        // "1" to "5"
  std::string label_text;  // "Заводской номер прибора  - " and the serial number
};

// The contents for a reply that SettingsReplyUsable accepts.
SettingsDialogContents FillSettingsDialog(const SettingsReply& reply);

}  // namespace ionlog
