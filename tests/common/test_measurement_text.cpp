// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a measurement row read one way for every reader: values and
// temperatures as numbers, the meter's and the computer's dates and times as
// calendar moments; anything that is not wholly one is nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "common/measurement_text.h"

namespace ionlog {
namespace {

// A text and what it reads as; nothing when it is not one.
template <typename T>
struct Reading {
  std::string text;
  std::optional<T> read;
};

// Taking the array by reference lets T and N be deduced from the table, so a case can be added
// without touching a count. Results are compared with ==, so an empty optional matches only an
// empty one and a double must match exactly.
template <typename T, std::size_t N, typename Parse>
void ExpectReadings(const Reading<T> (&cases)[N], Parse parse) {
  for (const Reading<T>& c : cases) {
    // The brackets make blanks at either end of the text visible in a failure message.
    SCOPED_TRACE("[" + c.text + "]");
    EXPECT_EQ(parse(c.text), c.read);
  }
}

TEST(MeasurementTexts, ValuesAreReadWithEitherSeparatorAndNonNumbersAreNothing) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"3,50 ", 3.5},
      {" 3.50 ", 3.5},
      {"  0.2 ", 0.2},
      {"1.23E-004", 1.23e-4},
      {"-4,56E-005", -4.56e-5},
      {"1,23E+002", 123},
      {"1000 ", 1000},
      {" -12.5 ", -12.5},
      {"  -- ", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1.2.3", std::nullopt},
      {"3,50 pH", std::nullopt},
      {"1.", 1},
      {",5", 0.5},
      {"+1.5", 1.5},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1 2", std::nullopt},
      {"0x1A", std::nullopt},
      {"1e999", std::nullopt},
      {"1,23E-05", 1.23e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    const std::optional<double> value = ParseValueText(c.text);
    // Ends the test on a mismatch, so that below a value read means c.value can be dereferenced
    // too.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.value);
    }
  }
}

// Values of every length the meter and hand edits give, read to the same
// double as the standard library's correctly rounded reading of them.
TEST(MeasurementTexts, ValuesAreTheNearestDoubleToTheirText) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    // 1 to 18 digits: beyond 2^53, about 16 digits, not every whole number has a double of its
    // own, so rounding is tested as well.
    const int digits = 1 + static_cast<int>(random() % 18);
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    // point is the number of digits after the separator: "-123" with 2 becomes "-1.23", and 0
    // leaves the separator last. Without a sign, point equal to digits fails the test and the text
    // stays a whole number.
    if (const std::size_t point = random() % (digits + 1); point < text.size()) {
      text.insert(text.size() - point, 1, '.');
    }
    double expected = 0;
    // Must come before the replacement below, as from_chars knows only the point.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    std::replace(text.begin(), text.end(), '.', ',');
    const std::optional<double> value = ParseValueText(text);
    ASSERT_TRUE(value.has_value()) << text;
    // Exact equality, since EXPECT_DOUBLE_EQ would let a result a few units in the last place off
    // pass.
    ASSERT_EQ(*value, expected) << text;
  }
}

TEST(MeasurementTexts, TemperaturesAreValuesWithTheirUnitAfterThem) {
  const Reading<double> cases[] = {
      {"23.25 °C", 23.25},  {"-12,50 °C", -12.5},       {"21,5°C", 21.5},
      {" 21.00", 21},       {" ", std::nullopt},        {"", std::nullopt},
      {"°C", std::nullopt}, {"2.1.5 °C", std::nullopt}, {"21.5 °F", std::nullopt},
  };
  ExpectReadings(cases, ParseTemperatureText);
}

// Two-digit years all fall in 2000 to 2099, so "31.12.99" is in 2099; 29 February passes for 2024
// but not for 2023.
TEST(MeasurementTexts, DatesAreRealCalendarDaysWrittenDdMmYy) {
  using namespace std::chrono;
  const Reading<year_month_day> cases[] = {
      {"14.12.24", 2024y / 12 / 14}, {"29.02.24", 2024y / 2 / 29},   {"01.01.00", 2000y / 1 / 1},
      {"31.12.99", 2099y / 12 / 31}, {" 27.08.10 ", 2010y / 8 / 27}, {"29.02.23", std::nullopt},
      {"31.04.24", std::nullopt},    {"01.13.24", std::nullopt},     {"00.01.24", std::nullopt},
      {"1.1.24", std::nullopt},      {"27/08/10", std::nullopt},     {"27.08.2010", std::nullopt},
      {"27-08-10", std::nullopt},    {"2a.08.10", std::nullopt},     {"", std::nullopt},
  };
  ExpectReadings(cases, ParseDateText);
}

// A time is the seconds since midnight: "12:34:56" is 45296. "100:00:0" has the right length, but
// its separators are in the wrong places.
TEST(MeasurementTexts, TimesTakeAnySeparatorWithinTheDay) {
  using namespace std::chrono;
  const Reading<seconds> cases[] = {
      {"12:34:56", 12h + 34min + 56s}, {"00:00:00", 0s},           {"23:59:59", 23h + 59min + 59s},
      {"12.00.01", 12h + 1s},          {" 07:05:00", 7h + 5min},   {"24:00:00", std::nullopt},
      {"10:60:00", std::nullopt},      {"10:00:60", std::nullopt}, {"10:00", std::nullopt},
      {"1:00:00", std::nullopt},       {"100:00:0", std::nullopt}, {"", std::nullopt},
  };
  ExpectReadings(cases, ParseTimeText);
}

}  // namespace
}  // namespace ionlog
