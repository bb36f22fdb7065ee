// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's unit and ion names and the groups of units the settings dialog
// offers together. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ionlog {

// The unit of a unit code; empty for codes above 16.
const std::string& UnitNames(std::uint8_t code);
// The ion of an ion code; empty for codes above 44.
const std::string& IonNames(std::uint8_t code);
// The unit codes offered together with code, ascending; empty when the code
// belongs to no group (0 and 17 to 255).
std::span<const std::uint8_t> UnitGroups(std::uint8_t code);

}  // namespace ionlog
