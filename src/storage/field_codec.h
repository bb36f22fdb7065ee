// SPDX-License-Identifier: GPL-3.0-or-later
// What a value becomes in the bytes of a dBase field, and what the bytes read
// back as. Numbers always use '.', whatever the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ionlog {

void EncodeBlank(std::span<char> field);
// Left-aligned, cut at the width in bytes, blank-filled.
void EncodeText(std::span<char> field, std::string_view text);
// Right-aligned; when it does not fit the most significant digits are dropped
// (a minus sign stays in front).
void EncodeInteger(std::span<char> field, std::int64_t value);
// Fixed point with exactly `decimals` digits; a text longer than the width keeps
// its first width characters.
void EncodeFloat(std::span<char> field, double value, int decimals);
void EncodeLogical(std::span<char> field, bool value);
void EncodeDate(std::span<char> field, int year, int month, int day);

bool IsBlank(std::string_view field);
// Trailing blanks removed, leading ones kept.
std::string_view TrimTrailingBlanks(std::string_view field);
std::string_view TrimBlanks(std::string_view field);
// Empty when blank; 0 when the rest is not a decimal integer.
std::optional<std::int64_t> DecodeInteger(std::string_view field);
// Empty when blank; 0 when the rest is not a number.
std::optional<double> DecodeFloat(std::string_view field);
// Empty when blank; 'T' or 't' is true.
std::optional<bool> DecodeLogical(std::string_view field);

// Strict parsers for values handed over as text: false when not a number.
bool ParseInteger(std::string_view text, std::int64_t& value);
bool ParseFloat(std::string_view text, double& value);

}  // namespace ionlog
