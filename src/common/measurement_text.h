// SPDX-License-Identifier: GPL-3.0-or-later
// The one reading of the texts a measurement row holds: its VALUE and T, and
// the dates and times of the meter and of the computer. The plot, the
// statistics and the central table all read a row through these, so a text is
// a number or a moment for all of them or for none.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ionlog {

// A VALUE text as the meter decoding writes it ("  3,50 ", "1.23E-004",
// "1000 "), read with either decimal separator, blanks around it ignored;
// nothing for "  -- ", a blank or anything else that is not wholly a finite
// number ("1.2.3", "3,50 pH", "inf").
std::optional<double> ParseValueText(std::string_view text);
// A T text ("23.25 °C", "-12,50 °C", "21,5°C"): a value text with the unit
// after it; nothing for " " (out of range) or blank.
std::optional<double> ParseTemperatureText(std::string_view text);

// "dd.mm.yy" with literal dots, blanks around it ignored, as a real calendar
// date of the years 2000 to 2099; nothing for any other text.
std::optional<std::chrono::year_month_day> ParseDateText(std::string_view text);
// "hh:nn:ss" with any one non-digit between the parts (the regional time
// separator), blanks around it ignored, as the time since midnight; nothing
// for any other text or a time outside 00:00:00 to 23:59:59.
std::optional<std::chrono::seconds> ParseTimeText(std::string_view text);

}  // namespace ionlog
