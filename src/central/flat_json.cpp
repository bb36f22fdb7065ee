// SPDX-License-Identifier: GPL-3.0-or-later
// Flat JSON objects on nlohmann-json: its lexer takes only well-formed JSON
// and UTF-8; the handler of its parse events below takes only one flat object.
#include "central/flat_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace ionlog {
namespace {

using Json = nlohmann::json;

// Builds the object from the parser's events and stops the parse at the first
// event that one flat object does not have.
class FlatObjectReader final : public nlohmann::json_sax<Json> {
 public:
  JsonObject& Object() { return object_; }
  const std::string& Why() const { return why_; }

  bool null() override { return Put(nullptr); }
  bool boolean(bool value) override { return Put(value); }
  bool number_integer(number_integer_t value) override { return Put(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Put(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    if (!std::isfinite(value)) return Fail("a number out of range");
    return Put(value);
  }
  bool string(string_t& value) override {
    if (value.find('\0') != string_t::npos) return Fail("a NUL character in a text");
    return Put(std::move(value));
  }
  bool binary(binary_t& /*value*/) override { return Fail("not a JSON value"); }
  bool start_object(std::size_t /*elements*/) override {
    if (depth_++ > 0) return Fail("nested values are not taken");
    return true;
  }
  bool key(string_t& key) override {
    if (key.find('\0') != string_t::npos) return Fail("a NUL character in a text");
    if (object_.contains(key)) return Fail("a key is repeated");
    key_ = std::move(key);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t /*elements*/) override {
    return Fail(depth_ == 0 ? "not an object" : "nested values are not taken");
  }
  bool end_array() override { return true; }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) override {
    return Fail(error.what());
  }

 private:
  bool Put(JsonValue value) {
    if (depth_ == 0) return Fail("not an object");
    object_.emplace(std::move(key_), std::move(value));
    return true;
  }
  bool Fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  JsonObject object_;
  std::string key_;
  std::string why_;
  int depth_ = 0;
};

}  // namespace

std::string FlatJsonText(const nlohmann::ordered_json& object) {
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

JsonObject ParseFlatJson(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    throw JsonError("the message has " + std::to_string(text.size()) + " bytes, more than " +
                    std::to_string(max_bytes));
  }
  FlatObjectReader reader;
  if (!Json::sax_parse(text.begin(), text.end(), &reader)) throw JsonError(reader.Why());
  return std::move(reader.Object());
}

}  // namespace ionlog
