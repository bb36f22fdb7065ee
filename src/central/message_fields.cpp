// SPDX-License-Identifier: GPL-3.0-or-later
// The strict readers of a message's members.
#include "central/message_fields.h"

#include <cmath>
#include <stdexcept>

namespace ionlog {

// Looks up one member of a parsed JSON object by key and hands it back as a checked text or whole
// number; a missing, mistyped or out-of-bounds member becomes a std::runtime_error that names the
// key. Both typed readers go through this lookup, so absence is reported before type.
const JsonValue& Field(const JsonObject& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end())
    throw std::runtime_error("the field \"" + std::string(key) + "\" is missing");
  return found->second;
}

std::string TextField(const JsonObject& object, std::string_view key, std::size_t max_bytes) {
  const auto* text = std::get_if<std::string>(&Field(object, key));
  if (text == nullptr) throw std::runtime_error("\"" + std::string(key) + "\" is not a text");
  if (text->size() > max_bytes)
    throw std::runtime_error("\"" + std::string(key) + "\" is too long");
  return *text;
}

std::int64_t IntegerField(const JsonObject& object, std::string_view key, std::int64_t min,
                          std::int64_t max) {
  const auto* number = std::get_if<double>(&Field(object, key));
  // Numbers arrive as double, so wholeness is tested by comparing with the floor: 2.5 against 2 is
  // refused. NaN fails here too, since it is unequal even to itself.
  if (number == nullptr || *number != std::floor(*number) || *number < static_cast<double>(min) ||
      *number > static_cast<double>(max)) {
    throw std::runtime_error("\"" + std::string(key) + "\" is not a whole number from " +
                             std::to_string(min) + " to " + std::to_string(max));
  }
  return static_cast<std::int64_t>(*number);
}

bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // After 8, 4, 4 and 4 digits the dashes fall at 8, 13, 18 and 23; 32 digits and 4 dashes make
    // the 36.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

}  // namespace ionlog
