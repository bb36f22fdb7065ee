// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's password file: standard hashes only, and the HTTP Basic
// header checked against them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/files.h"
#include "web/web_users.h"

namespace ionlog {
namespace {

using ::testing::HasSubstr;

// `openssl passwd -6 -salt saltsalt 'пароль 1'`
constexpr char kHash[] =
    "$6$saltsalt$c1PrhJuI6ywCnYmJZwAZi8c8Jnl6kVHzapvD/jY5NvUd59oy16tRS9GSw.z776Qlzo5jiXMddjMuiLRWzNWus/";

std::string Written(const test::TempDir& dir, const std::string& text) {
  const std::string path = dir.File("users");
  std::ofstream(path) << text;
  return path;
}

TEST(WebUsers, ChecksPasswordsAgainstTheirHashes) {
  const test::TempDir dir;
  const WebUsers users =
      WebUsers::Load(Written(dir, std::string("# managers\r\n\nанна:") + kHash + "\r\n"));
  EXPECT_TRUE(users.Check("анна", "пароль 1"));
  EXPECT_FALSE(users.Check("анна", "пароль 2"));
  EXPECT_FALSE(users.Check("анна", ""));
  EXPECT_FALSE(users.Check("борис", "пароль 1"));
  // HTTP Basic: base64 of "анна:пароль 1", and broken headers.
  EXPECT_TRUE(users.CheckBasic("Basic 0LDQvdC90LA60L/QsNGA0L7Qu9GMIDE="));
  EXPECT_FALSE(users.CheckBasic("Basic 0LDQvdC90LA60L/QsNGA0L7Qu9GMIDI="));  // "пароль 2"
  for (const char* broken : {"", "Basic", "Basic ", "Bearer 0LDQvdC90LA60L/QsNGA0L7Qu9GMIDE=",
                             "Basic ***", "Basic 0LDQvdC90LA"}) {
    EXPECT_FALSE(users.CheckBasic(broken)) << broken;
  }
}

TEST(WebUsers, RefusesAFileWithoutStandardHashes) {
  const test::TempDir dir;
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"anna:secret\n", "line 1: not a standard password hash"},   // clear text
      {"anna:$1$salt$abcdefghijkl\n", "line 1: not a standard"},    // MD5, not standard here
      {"# a\nanna\n", "line 2: not USER:HASH"},
      {":$6$saltsalt$abcdefghijkl\n", "line 1: not USER:HASH"},
  };
  for (const auto& c : cases) {
    try {
      WebUsers::Load(Written(dir, c.text));
      ADD_FAILURE() << c.text;
    } catch (const PasswordFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.text;
    }
  }
  EXPECT_THROW(WebUsers::Load(dir.File("missing")), PasswordFileError);
}

}  // namespace
}  // namespace ionlog
