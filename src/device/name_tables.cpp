// SPDX-License-Identifier: GPL-3.0-or-later
// The name tables as the meter's display writes them. The anion minus is the
// modifier letter macron U+02C9, not a hyphen.
#include "device/name_tables.h"

#include <array>

namespace ionlog {

namespace {

// Translates the meter's unit and ion codes into display names, and a unit code into the codes
// offered with it. The code is the array index, so inserting or removing an entry would rename
// every later code. Codes outside a table give an empty result instead of an error. Results refer
// to static data and stay valid while the program runs.
const std::string kNoName;

// A text does not identify its code: "мВ" stands at 2, 3 and 14, each in a different group.
const std::array<std::string, 17> kUnitNames = {
    " ",  "pH",    "мВ",     "мВ",       "pCNO₃", "мг/кг", "мг/кг азот", "мг/дм³", "мг/дм³ азот",
    "pX", "мг/кг", "мг/дм³", "моль/дм³", "мг/%",  "мВ",    "°C",         "°T",
};

// Repeated names hold the places of separate codes; the nitrate ion fills 3 to 9 and 31.
const std::array<std::string, 45> kIonNames = {
    " ",    "H⁺",    "Eh",     "NO₃ˉ",   "NO₃ˉ",   "NO₃ˉ", "NO₃ˉ",    "NO₃ˉ",        "NO₃ˉ",
    "NO₃ˉ", "Ag⁺",   "AuCl₄ˉ", "AuCN²ˉ", "Ba²⁺",   "Ca²⁺", "Ca + Mg", "Cd²⁺",        "Cu²⁺",
    "K⁺",   "Li⁺",   "Mg²⁺",   "Na⁺",    "Hg²⁺",   "Pb²⁺", "Tl⁺",     "Zn²⁺",        "CNˉ",
    "CNSˉ", "CO3²ˉ", "ClO₄ˉ",  "Clˉ",    "NO₃ˉ",   "NO₂ˉ", "NH₄⁺",    "Iˉ",          "S²ˉ",
    "Fˉ",   "Brˉˉ",  "ReO₄ˉ",  "CrO₄ˉ",  "HPO₄²ˉ", "Fe³⁺", "Co⁶⁺",    "Температура", "Кислотность",
};

// The groups divide codes 1 to 16 without overlap. UnitGroups repeats the membership in its case
// labels, so both must change together.
constexpr std::array<std::uint8_t, 2> kPhGroup = {1, 2};
constexpr std::array<std::uint8_t, 1> kMvGroup = {3};
constexpr std::array<std::uint8_t, 5> kNitrateGroup = {4, 5, 6, 7, 8};
constexpr std::array<std::uint8_t, 6> kIonGroup = {9, 10, 11, 12, 13, 14};
constexpr std::array<std::uint8_t, 1> kCelsiusGroup = {15};
constexpr std::array<std::uint8_t, 1> kTitreGroup = {16};

}  // namespace

const std::string& UnitNames(std::uint8_t code) {
  return code < kUnitNames.size() ? kUnitNames[code] : kNoName;
}

const std::string& IonNames(std::uint8_t code) {
  return code < kIonNames.size() ? kIonNames[code] : kNoName;
}

// The result includes the code itself: 5 gives 4 to 8.
std::span<const std::uint8_t> UnitGroups(std::uint8_t code) {
  switch (code) {
    case 1:
    case 2:
      return kPhGroup;
    case 3:
      return kMvGroup;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return kNitrateGroup;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      return kIonGroup;
    case 15:
      return kCelsiusGroup;
    case 16:
      return kTitreGroup;
    default:
      return {};
  }
}

}  // namespace ionlog
