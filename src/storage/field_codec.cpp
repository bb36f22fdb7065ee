// SPDX-License-Identifier: GPL-3.0-or-later
// Field encodings of the dBase table engine.
#include "storage/field_codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "storage/field_info.h"

namespace ionlog {
namespace {

// Right-aligns text in the field, keeping its first width characters.
void PutRightAligned(std::span<char> field, std::string_view text) {
  // A text that is too wide loses its end here, whereas EncodeInteger drops leading digits:
  // 12345.67 in a field of 5 leaves "12345".
  if (text.size() >= field.size()) {
    std::copy_n(text.data(), field.size(), field.data());
    return;
  }
  std::size_t pad = field.size() - text.size();
  std::fill_n(field.data(), pad, ' ');
  std::copy_n(text.data(), text.size(), field.data() + pad);
}

// Removes a leading '+'; false when what is left cannot start a number.
bool StripPlus(std::string_view& text) {
  // std::from_chars takes a minus sign but no plus, so the plus goes here. "+-5" is refused, since
  // what is left would otherwise read as -5; a lone "+" leaves nothing and is refused too.
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  return !text.empty() && !(plus && text.front() == '-');
}

}  // namespace

// Without decimals the width picks the smallest type that holds all its digits: four reach 9999,
// within 16 bits, and nine reach 999999999, within 32 bits, while ten could pass 2147483647. The
// letter must be upper case; a lower-case one ends in kOther.
FieldKind KindOfField(char type, int width, int decimals) {
  switch (type) {
    case 'C':
      return FieldKind::kText;
    case 'N':
    case 'F':
      if (decimals > 0) return FieldKind::kFloat;
      if (width <= 4) return FieldKind::kInt16;
      if (width <= 9) return FieldKind::kInt32;
      return FieldKind::kInt64;
    case 'L':
      return FieldKind::kLogical;
    case 'D':
      return FieldKind::kDate;
    default:
      return FieldKind::kOther;
  }
}

void EncodeBlank(std::span<char> field) { std::fill_n(field.data(), field.size(), ' '); }

void EncodeText(std::span<char> field, std::string_view text) {
  std::size_t n = std::min(text.size(), field.size());
  std::copy_n(text.data(), n, field.data());
  std::fill_n(field.data() + n, field.size() - n, ' ');
}

void EncodeInteger(std::span<char> field, std::int64_t value) {
  char digits[24];
  // Digits of the magnitude without overflow for the most negative value.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  std::string_view text(digits, end - digits);
  // A minus sign takes one byte of the width: -12345 in a field of 4 has room for 3 digits, keeps
  // "345" and becomes "-345".
  std::size_t room = field.size() - (value < 0 ? 1 : 0);
  if (text.size() > room) text.remove_prefix(text.size() - room);
  EncodeBlank(field);
  // For a negative value in an empty field, room has wrapped round to a huge number and no digit
  // was dropped, so start below would wrap as well.
  if (field.empty()) return;
  std::size_t start = field.size() - text.size();
  std::copy_n(text.data(), text.size(), field.data() + start);
  if (value < 0) field[start - 1] = '-';
}

void EncodeFloat(std::span<char> field, double value, int decimals) {
  char text[512];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    EncodeBlank(field);
    return;
  }
  PutRightAligned(field, std::string_view(text, result.ptr - text));
}

void EncodeLogical(std::span<char> field, bool value) {
  const char letter = value ? 'T' : 'F';
  EncodeText(field, std::string_view(&letter, 1));
}

void EncodeDate(std::span<char> field, int year, int month, int day) {
  char text[16];
  char* p = text;
  auto put = [&p](int part, int digits) {
    // Fills from the last digit back, which pads with zeros: 2024, 3, 7 gives "20240307". A part
    // that is too large keeps its low digits; a negative one would not give digits.
    for (int i = digits - 1; i >= 0; --i, part /= 10) p[i] = static_cast<char>('0' + part % 10);
    p += digits;
  };
  put(year, 4);
  put(month, 2);
  put(day, 2);
  EncodeText(field, std::string_view(text, p - text));
}

bool IsBlank(std::string_view field) { return TrimTrailingBlanks(field).empty(); }

std::string_view TrimTrailingBlanks(std::string_view field) {
  // Sixteen, then eight bytes at a time: a wide text field is mostly blanks.
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t end = field.size();
  for (std::uint64_t words[2]; end >= 16; end -= 16) {
    std::memcpy(words, field.data() + end - 16, 16);
    // XOR leaves zero where a byte is a blank. At another byte the loop stops without moving end,
    // and the eight-byte loop below finds which half holds it.
    if ((words[0] ^ kBlanks) | (words[1] ^ kBlanks)) break;
  }
  for (std::uint64_t word; end >= 8; end -= 8) {
    std::memcpy(&word, field.data() + end - 8, 8);
    if (const std::uint64_t others = word ^ kBlanks) {
      // The blanks after the last other byte of the word: the bytes at its
      // highest addresses, its most significant ones on a little-endian machine.
      const int blank_bits = std::endian::native == std::endian::little ? std::countl_zero(others)
                                                                        : std::countr_zero(others);
      // For "AB" and six blanks on a little-endian machine, the 'B' leaves 49 zero bits at the
      // top; 49 / 8 is 6, so six bytes go and two stay.
      return field.substr(0, end - static_cast<std::size_t>(blank_bits / 8));
    }
  }
  while (end > 0 && field[end - 1] == ' ') --end;
  return field.substr(0, end);
}

std::string_view TrimBlanks(std::string_view field) {
  field = TrimTrailingBlanks(field);
  std::size_t start = 0;
  while (start < field.size() && field[start] == ' ') ++start;
  return field.substr(start);
}

bool ParseInteger(std::string_view text, std::int64_t& value) {
  if (!StripPlus(text)) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits that stop before the end, as in "12a" or "1.5", and numbers too large for 64 bits are
  // refused.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseFloat(std::string_view text, double& value) {
  if (!StripPlus(text)) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::optional<std::int64_t> DecodeInteger(std::string_view field) {
  std::string_view text = TrimBlanks(field);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  // For "12a" ParseInteger returns false but has already put 12 in value, so its result decides,
  // not value.
  return ParseInteger(text, value) ? value : 0;
}

std::optional<double> DecodeFloat(std::string_view field) {
  std::string_view text = TrimBlanks(field);
  if (text.empty()) return std::nullopt;
  double value = 0;
  return ParseFloat(text, value) ? value : 0.0;
}

std::optional<bool> DecodeLogical(std::string_view field) {
  std::string_view text = TrimBlanks(field);
  if (text.empty()) return std::nullopt;
  return text.front() == 'T' || text.front() == 't';
}

}  // namespace ionlog
