// SPDX-License-Identifier: GPL-3.0-or-later
// The messages' JSON: one flat object is read typed, anything else from the
// network is refused; what is written reads back the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "central/flat_json.h"

namespace ionlog {
namespace {

TEST(FlatJson, OneFlatObjectIsReadTyped) {
  const JsonObject object = ParseFlatJson(
      " {\"t\":\"a\\u00e9\\ud83d\\ude00\\n\", \"n\":-1.5e2, \"i\":12, \"b\":true, \"z\":null}\n",
      1000);
  ASSERT_EQ(object.size(), 5u);
  EXPECT_EQ(std::get<std::string>(object.at("t")), "aé😀\n");
  EXPECT_EQ(std::get<double>(object.at("n")), -150);
  EXPECT_EQ(std::get<double>(object.at("i")), 12);
  EXPECT_EQ(std::get<bool>(object.at("b")), true);
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(object.at("z")));
  EXPECT_TRUE(ParseFlatJson("{}", 2).empty());
}

TEST(FlatJson, EverythingButOneFlatObjectIsRefused) {
  const std::string refused[] = {
      "",
      "[]",
      "5",
      "\"text\"",
      "{\"a\":{}}",
      "{\"a\":[1]}",
      "{\"a\":1,\"a\":2}",
      "{\"a\":1}{",
      "{\"a\":1} x",
      "{\"a\":01}",
      "{\"a\":1e999}",
      "{\"a\":NaN}",
      "{\"a\":\"\\u0000\"}",
      "{\"\\u0000\":1}",
      "{\"a\":\"\xff\"}",
      "{\"a\":\"\xc0\xaf\"}",      // an overlong '/'
      "{\"a\":\"\xed\xa0\x80\"}",  // a surrogate in UTF-8
      "{\"a\":\"\\ud800\"}",       // a lone surrogate
      "{\"a\":\"line\nbreak\"}",   // a control character
      "{\"a\":\"\\x41\"}",
      "{\"a\":1,}",
      "{\"a\":1 /* note */}",
      "{'a':1}",
  };
  for (const std::string& text : refused) {
    EXPECT_THROW(ParseFlatJson(text, 1000), JsonError) << text;
  }
  const std::string big = "{\"a\":\"" + std::string(100, 'x') + "\"}";
  EXPECT_NO_THROW(ParseFlatJson(big, big.size()));
  EXPECT_THROW(ParseFlatJson(big, big.size() - 1), JsonError);
}

TEST(FlatJson, WrittenInOrderAndReadBackTheSame) {
  const nlohmann::ordered_json object = {
      {"z", "q\"\\/\t\x01"}, {"a", 1.0 / 3.0}, {"m", -7}, {"n", nullptr}, {"b", false}};
  const std::string text = FlatJsonText(object);
  EXPECT_EQ(text.substr(0, 26), "{\"z\":\"q\\\"\\\\/\\t\\u0001\",\"a\":");
  const JsonObject back = ParseFlatJson(text, text.size());
  EXPECT_EQ(std::get<std::string>(back.at("z")), "q\"\\/\t\x01");
  EXPECT_EQ(std::get<double>(back.at("a")), 1.0 / 3.0);
  EXPECT_EQ(std::get<double>(back.at("m")), -7);
  EXPECT_FALSE(std::get<bool>(back.at("b")));
}

}  // namespace
}  // namespace ionlog
