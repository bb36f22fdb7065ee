// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a measured value and a temperature as the meter's display shows
// them, with the user's decimal separator (never the C library's locale).
#pragma once

#include <cstdint>
#include <string>

#include "device/locale_separators.h"

namespace ionlog {

// The VALUE text: the format follows the unit code and the magnitude. A value
// that is not finite (NaN, infinity) gives "  -- " for every unit.
std::string FormatValue(std::uint8_t unit_code, float value, const LocaleSeparators& separators);

// The T text: "23.25 °C" up to a magnitude of 999.99, else " "; empty for a NaN.
std::string FormatTemperature(float celsius, const LocaleSeparators& separators);

}  // namespace ionlog
