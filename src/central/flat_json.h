// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON of the row and status messages: one object of plain values (text,
// number, true/false, null), written and read strictly on nlohmann-json.
// Messages come from the network, so the reader takes nothing else: no
// nesting, valid UTF-8 only, no NUL characters, no repeated keys, bounded size.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace ionlog {

using JsonValue = std::variant<std::nullptr_t, bool, double, std::string>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

// A text that is not one flat JSON object; the message says why.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The object's text, its members in the order they were added. Bytes of a
// text that are not UTF-8 (a field cut at its width inside a character)
// become U+FFFD.
std::string FlatJsonText(const nlohmann::ordered_json& object);

// Parses one flat object of at most max_bytes; throws JsonError.
JsonObject ParseFlatJson(std::string_view text, std::size_t max_bytes);

}  // namespace ionlog
