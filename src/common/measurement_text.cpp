// SPDX-License-Identifier: GPL-3.0-or-later
// Reading measurement texts. The plot reads a million rows at a time, so the
// common case (a plain decimal, a two-digit date part) is read by hand
// without copying; anything else goes through from_chars.
#include "common/measurement_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace ionlog {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Two digits at text[at], as a number; -1 when they are not digits.
int TwoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Up to 15 digits with at most one separator, as the meter writes its values
// ("3.90", "-12,50"): the digits as a whole number are exact in a double, and
// so is 10^k for k <= 22, so their one correctly rounded quotient is the value
// from_chars reads. Nothing for any other text.
std::optional<double> ParsePlainDecimal(std::string_view text) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  std::uint64_t digits = 0;
  int count = 0, decimals = -1;  // -1: no separator yet
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      if (decimals >= 0) ++decimals;
    } else if ((c == '.' || c == ',') && decimals < 0) {
      decimals = 0;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0 || count > 15) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowers[std::max(decimals, 0)];
  return negative ? -value : value;
}

// The whole text as a finite number, "," taken as the decimal separator too.
std::optional<double> ParseNumber(std::string_view text) {
  if (const std::optional<double> plain = ParsePlainDecimal(text)) return plain;
  if (text.empty() || text.size() > 64) return std::nullopt;
  char buffer[64];
  std::size_t size = 0;
  for (char c : text) {
    // Only digits, signs, one separator and the exponent's E make a value;
    // from_chars alone would also take "inf", "nan" and hexadecimal.
    if (!IsDigit(c) && c != '-' && c != '+' && c != '.' && c != ',' && c != 'E' && c != 'e') {
      return std::nullopt;
    }
    buffer[size++] = c == ',' ? '.' : c;
  }
  const char* begin = buffer;
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, buffer + size, value);
  if (error != std::errc() || end != buffer + size || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseValueText(std::string_view text) { return ParseNumber(Trim(text)); }

std::optional<double> ParseTemperatureText(std::string_view text) {
  text = Trim(text);
  constexpr std::string_view kDegrees = "°C";
  if (text.ends_with(kDegrees)) text.remove_suffix(kDegrees.size());
  return ParseNumber(Trim(text));
}

std::optional<std::chrono::year_month_day> ParseDateText(std::string_view text) {
  text = Trim(text);
  if (text.size() != 8 || text[2] != '.' || text[5] != '.') return std::nullopt;
  const int day = TwoDigits(text, 0), month = TwoDigits(text, 3), yy = TwoDigits(text, 6);
  if (day < 0 || month < 0 || yy < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(2000 + yy),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<std::chrono::seconds> ParseTimeText(std::string_view text) {
  text = Trim(text);
  if (text.size() != 8 || IsDigit(text[2]) || IsDigit(text[5])) return std::nullopt;
  const int hour = TwoDigits(text, 0), minute = TwoDigits(text, 3), second = TwoDigits(text, 6);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  return std::chrono::seconds(hour * 3600 + minute * 60 + second);
}

}  // namespace ionlog
