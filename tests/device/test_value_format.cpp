// SPDX-License-Identifier: GPL-3.0-or-later
// The VALUE and T texts: formats by unit and magnitude, boundaries, separators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device/value_format.h"

namespace ionlog {
namespace {

// Checks the texts made from a measured value and from a temperature against exact strings,
// padding and trailing blank included. FormatValue runs over a table with each row formatted
// twice, with a point and with a comma, and then with a separator of two bytes. FormatTemperature
// has one layout for its whole range. The separators are passed in as arguments, so the tests
// never touch the process locale.
const LocaleSeparators kPoint{".", ":"};
const LocaleSeparators kComma{",", ":"};

struct ValueCase {
  // Kept as int so that a failure trace prints a number, not a character; each value in the table
  // fits the uint8_t it is cast to.
  int unit;
  float value;
  const char* point_text;
  const char* comma_text;
};

TEST(FormatValue, ChoosesTheFormatByUnitAndMagnitude) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Rows sit on both sides of a switch: unit 2 shows 999.9 with one decimal but 1000 with none,
  // and unit 9 shows 99.99 but turns to dashes at 100. In the exponent form 999900 rounds up to
  // 1.00E+006, so the carry must reach the exponent.
  const ValueCase cases[] = {
      {9, 99.99f, "99.99 ", "99,99 "},
      {9, 100.0f, "  -- ", "  -- "},
      {9, -99.99f, "-99.99 ", "-99,99 "},
      {1, 3.5f, "3.50 ", "3,50 "},
      {4, 0.004f, "0.00 ", "0,00 "},
      {2, 999.9f, "999.9 ", "999,9 "},
      {2, 1000.0f, "1000 ", "1000 "},
      {3, -1000.0f, "-1000 ", "-1000 "},
      {14, 1.25f, "  1.2 ", "  1,2 "},  // a binary tie rounds to even, as printf
      {14, -12.34f, "-12.3 ", "-12,3 "},
      {16, 5.0f, "5.00 ", "5,00 "},
      {16, 999.99f, "999.99 ", "999,99 "},
      {16, 1000.0f, "  -- ", "  -- "},
      {15, 5.0f, "  5.00 ", "  5,00 "},
      {15, -999.99f, "-999.99 ", "-999,99 "},
      {15, 1000.0f, "  -- ", "  -- "},
      {7, 0.000123f, "1.23E-004", "1,23E-004"},
      {7, 123.0f, "1.23E+002", "1,23E+002"},
      {12, -0.0000456f, "-4.56E-005", "-4,56E-005"},
      {0, 0.0f, "0.00E+000", "0,00E+000"},
      {200, 3.0e38f, "3.00E+038", "3,00E+038"},
      {11, 9.999e5f, "1.00E+006", "1,00E+006"},
      {7, nan, "  -- ", "  -- "},
      {2, nan, "  -- ", "  -- "},
      {2, inf, "  -- ", "  -- "},
      {10, -inf, "  -- ", "  -- "},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " value " << c.value);
    EXPECT_EQ(FormatValue(static_cast<std::uint8_t>(c.unit), c.value, kPoint), c.point_text);
    EXPECT_EQ(FormatValue(static_cast<std::uint8_t>(c.unit), c.value, kComma), c.comma_text);
  }
}

TEST(FormatValue, TakesAMultiByteSeparatorWhole) {
  const LocaleSeparators arabic{"\xD9\xAB", ":"};  // U+066B
  // The literal is split because a hex escape swallows all hex digits after it: \xAB50 would be
  // read as one escape.
  EXPECT_EQ(FormatValue(9, 3.5f, arabic),
            "3\xD9\xAB"
            "50 ");
  // Padding counts the separator as one character: two blanks and 5.0 fill five places, although
  // the separator takes two bytes.
  EXPECT_EQ(FormatValue(2, 5.0f, arabic),
            "  5\xD9\xAB"
            "0 ");
  EXPECT_EQ(FormatValue(7, 0.000123f, arabic),
            "1\xD9\xAB"
            "23E-004");
}

TEST(FormatTemperature, TwoDecimalsUpTo999_99) {
  EXPECT_EQ(FormatTemperature(23.25f, kPoint),
            "23.25 \xC2\xB0"
            "C");
  EXPECT_EQ(FormatTemperature(23.25f, kComma),
            "23,25 \xC2\xB0"
            "C");
  EXPECT_EQ(FormatTemperature(-12.5f, kPoint),
            "-12.50 \xC2\xB0"
            "C");
  EXPECT_EQ(FormatTemperature(999.99f, kPoint),
            "999.99 \xC2\xB0"
            "C");
  EXPECT_EQ(FormatTemperature(-999.99f, kPoint),
            "-999.99 \xC2\xB0"
            "C");
  // The limit holds for both signs: 999.99 still prints, while 1000 and -1000 leave a single blank
  // instead of dashes.
  EXPECT_EQ(FormatTemperature(1000.0f, kPoint), " ");
  EXPECT_EQ(FormatTemperature(-1000.0f, kPoint), " ");
  EXPECT_EQ(FormatTemperature(std::numeric_limits<float>::infinity(), kPoint), " ");
  EXPECT_EQ(FormatTemperature(std::numeric_limits<float>::quiet_NaN(), kPoint), "");
}

}  // namespace
}  // namespace ionlog
