// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON of the row and status messages: one object of plain values (text,
// number, true/false, null), written and read strictly. Messages come from the
// network, so the reader takes nothing else: no nesting, valid UTF-8 only, no
// NUL characters, no repeated keys, bounded size.
#pragma once

#include <map>
#include <optional>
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

// Builds {"key":value,...} in the order of the calls.
class JsonWriter {
 public:
  JsonWriter& Text(std::string_view key, std::string_view text);
  JsonWriter& Number(std::string_view key, double value);  // a finite value
  JsonWriter& Integer(std::string_view key, long long value);
  JsonWriter& Bool(std::string_view key, bool value);
  JsonWriter& Null(std::string_view key);
  template <typename T>
  JsonWriter& Optional(std::string_view key, const std::optional<T>& value) {
    if (!value) return Null(key);
    if constexpr (std::is_same_v<T, double>) {
      return Number(key, *value);
    } else {
      return Text(key, *value);
    }
  }
  std::string Finish() const { return out_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string out_ = "{";
};

// Parses one flat object of at most max_bytes; throws JsonError.
JsonObject ParseFlatJson(std::string_view text, std::size_t max_bytes);

}  // namespace ionlog
