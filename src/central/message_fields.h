// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the members of a message's flat JSON object strictly: each one
// present, of its type and within its bounds, or a std::runtime_error that
// says which and why. Shared by every message the gatherer takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "central/flat_json.h"

namespace ionlog {

// The member key; throws when it is missing.
const JsonValue& Field(const JsonObject& object, std::string_view key);
// A text of at most max_bytes.
std::string TextField(const JsonObject& object, std::string_view key, std::size_t max_bytes);
// A whole number from min to max.
std::int64_t IntegerField(const JsonObject& object, std::string_view key, std::int64_t min,
                          std::int64_t max);
// 8-4-4-4-12 hexadecimal digits.
bool IsUuid(std::string_view text);

}  // namespace ionlog
