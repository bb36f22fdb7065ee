// SPDX-License-Identifier: GPL-3.0-or-later
// The name tables byte for byte: the look-alike characters are checked as bytes.
#include <gtest/gtest.h>

#include <vector>

#include "device/name_tables.h"

namespace ionlog {
namespace {

// Compares the unit, ion and unit-group lookups with expected texts spelled out as UTF-8 bytes, so
// a letter from another alphabet that only looks the same fails the test. Codes past the end of
// the tables are tried too: they give an empty text or an empty group, whereas code 0 has a single
// space as its name and still belongs to no group.
#define MACRON "\xCB\x89"  // U+02C9, the anion minus

TEST(NameTables, UnitNamesAreTheMetersTexts) {
  EXPECT_EQ(UnitNames(0), " ");
  EXPECT_EQ(UnitNames(1), "pH");
  EXPECT_EQ(UnitNames(2), "\xD0\xBC\xD0\x92");  // мВ
  EXPECT_EQ(UnitNames(4), "pCNO\xE2\x82\x83");
  EXPECT_EQ(UnitNames(8),
            "\xD0\xBC\xD0\xB3/\xD0\xB4\xD0\xBC\xC2\xB3 \xD0\xB0\xD0\xB7\xD0\xBE\xD1\x82");
  EXPECT_EQ(UnitNames(13), "\xD0\xBC\xD0\xB3/%");
  // Split in two because a \x escape takes in all the hex digits that follow it: written in one
  // piece, B0 and the letter C would be read as one number.
  EXPECT_EQ(UnitNames(15),
            "\xC2\xB0"
            "C");
  EXPECT_EQ(UnitNames(16),
            "\xC2\xB0"
            "T");
  EXPECT_EQ(UnitNames(17), "");
  EXPECT_EQ(UnitNames(255), "");
}

TEST(NameTables, IonNamesUseTheMacronAndTheListedOddities) {
  EXPECT_EQ(IonNames(0), " ");
  EXPECT_EQ(IonNames(1), "H\xE2\x81\xBA");
  // Codes 3 to 9 share one text with code 31, so a name cannot be turned back into its code.
  for (int code = 3; code <= 9; ++code) EXPECT_EQ(IonNames(code), "NO\xE2\x82\x83" MACRON);
  EXPECT_EQ(IonNames(12), "AuCN\xC2\xB2" MACRON);
  EXPECT_EQ(IonNames(15), "Ca + Mg");
  EXPECT_EQ(IonNames(18), "K\xE2\x81\xBA");
  EXPECT_EQ(IonNames(28), "CO3\xC2\xB2" MACRON);
  EXPECT_EQ(IonNames(31), "NO\xE2\x82\x83" MACRON);
  EXPECT_EQ(IonNames(33), "NH\xE2\x82\x84\xE2\x81\xBA");
  EXPECT_EQ(IonNames(37), "Br" MACRON MACRON);
  EXPECT_EQ(IonNames(40), "HPO\xE2\x82\x84\xC2\xB2" MACRON);
  EXPECT_EQ(IonNames(41), "Fe\xC2\xB3\xE2\x81\xBA");
  EXPECT_EQ(IonNames(42), "Co\xE2\x81\xB6\xE2\x81\xBA");
  EXPECT_EQ(
      IonNames(43),
      "\xD0\xA2\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x82\xD1\x83\xD1\x80\xD0\xB0");
  EXPECT_EQ(
      IonNames(44),
      "\xD0\x9A\xD0\xB8\xD1\x81\xD0\xBB\xD0\xBE\xD1\x82\xD0\xBD\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C");
  EXPECT_EQ(IonNames(45), "");
}

TEST(NameTables, EveryUnitOfAGroupHasTheSameGroup) {
  const std::vector<std::vector<std::uint8_t>> groups = {
      {1, 2}, {3}, {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14}, {15}, {16}};
  for (const auto& group : groups) {
    for (std::uint8_t code : group) {
      // Asks with each member in turn, so a group must come back whole and in ascending order
      // whichever code is given: 6 yields 4, 5, 6, 7, 8.
      const auto found = UnitGroups(code);
      // The cast prints the code as a number; a stream would write a uint8_t as a character.
      EXPECT_EQ(std::vector<std::uint8_t>(found.begin(), found.end()), group) << int(code);
    }
  }
  EXPECT_TRUE(UnitGroups(0).empty());
  EXPECT_TRUE(UnitGroups(17).empty());
  EXPECT_TRUE(UnitGroups(255).empty());
}

}  // namespace
}  // namespace ionlog
