// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers are written with std::to_chars, which is locale-independent and
// rounds like printf, then the separator is put in place of the point.
#include "device/value_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace ionlog {

namespace {

const std::string kOutOfRange = "  -- ";

std::string WithSeparator(std::string_view text, const LocaleSeparators& separators) {
  std::string out;
  for (char c : text) {
    if (c == '.') {
      out += separators.decimal;
    } else {
      out += c;
    }
  }
  return out;
}

// printf's "%<width>.<precision>f": right-aligned in at least width characters.
std::string Fixed(double value, int width, int precision, const LocaleSeparators& separators) {
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, precision);
  const std::string_view digits(buffer.data(), result.ptr - buffer.data());
  std::string out;
  if (static_cast<int>(digits.size()) < width) out.assign(width - digits.size(), ' ');
  return out + WithSeparator(digits, separators);
}

// Three significant digits, "E", a signed exponent of at least three digits:
// 1.23E+002, -4.56E-005.
std::string Scientific(double value, const LocaleSeparators& separators) {
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific, 2);
  const std::string_view text(buffer.data(), result.ptr - buffer.data());
  const std::size_t e = text.find('e');
  std::string_view exponent = text.substr(e + 2);  // to_chars always writes the exponent's sign
  std::string out = WithSeparator(text.substr(0, e), separators);
  out += 'E';
  out += text[e + 1];
  if (exponent.size() < 3) out.append(3 - exponent.size(), '0');
  out += exponent;
  return out;
}

}  // namespace

std::string FormatValue(std::uint8_t unit_code, float value, const LocaleSeparators& separators) {
  if (!std::isfinite(value)) return kOutOfRange;
  const double x = value;
  const double magnitude = std::fabs(x);
  switch (unit_code) {
    case 2:
    case 3:
    case 14:
      return magnitude < 1000 ? Fixed(x, 5, 1, separators) + " " : Fixed(x, 4, 0, separators) + " ";
    case 1:
    case 4:
    case 9:
      return magnitude <= 99.99 ? Fixed(x, 4, 2, separators) + " " : kOutOfRange;
    case 15:
      return magnitude <= 999.99 ? Fixed(x, 6, 2, separators) + " " : kOutOfRange;
    case 16:
      return magnitude <= 999.99 ? Fixed(x, 4, 2, separators) + " " : kOutOfRange;
    default:
      return Scientific(x, separators);
  }
}

std::string FormatTemperature(float celsius, const LocaleSeparators& separators) {
  if (std::isnan(celsius)) return {};
  if (!(std::fabs(static_cast<double>(celsius)) <= 999.99)) return " ";
  return Fixed(celsius, 0, 2, separators) + " °C";
}

}  // namespace ionlog
