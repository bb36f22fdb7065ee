// SPDX-License-Identifier: GPL-3.0-or-later
// Where a bench's broker password comes from: a password file, then
// IONLOG_MQTT_PASSWORD, then the one the system keeps for the address's user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "central/mqtt_url.h"
#include "support/files.h"

namespace ionlog::test {
namespace {

TEST(MqttPassword, AFileWinsOverTheVariableWhichWinsOverTheKeptOne) {
  TempDir dir;
  const std::string file = dir.path() + "/password";
  std::ofstream(file) << "from file\r\nsecond line\n";
  const std::map<std::string, std::string> kept_passwords = {{"anna@lab.example:1883", "kept"},
                                                             {"anna@lab.example:8883", "kept tls"}};
  std::vector<std::string> asked;
  const KeptPassword kept = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    const auto found = kept_passwords.find(name);
    if (found == kept_passwords.end()) return std::nullopt;
    return found->second;
  };
  struct Case {
    const char* url;
    bool file;
    const char* variable;  // nullptr: unset
    const char* password;
  } cases[] = {
      {"mqtt://anna@lab.example/lab", true, "from variable", "from file"},
      {"mqtt://anna@lab.example/lab", false, "from variable", "from variable"},
      {"mqtt://anna@lab.example/lab", false, nullptr, "kept"},
      {"mqtts://anna@lab.example/lab", false, nullptr, "kept tls"},
      {"mqtt://boris@lab.example/lab", false, nullptr, ""},  // nothing kept for him
      {"mqtt://lab.example/lab", false, nullptr, ""},        // no login, nothing asked
  };
  for (const Case& c : cases) {
    if (c.variable != nullptr) {
      setenv(kPasswordVariable, c.variable, 1);
    } else {
      unsetenv(kPasswordVariable);
    }
    asked.clear();
    MqttEndpoint endpoint = ParseMqttUrl(c.url);
    TakePassword(endpoint, c.file ? file : "", kept);
    EXPECT_EQ(endpoint.password, c.password) << c.url << " " << c.file;
    // The store is asked only when neither the file nor the variable gave one.
    const bool asks = !c.file && c.variable == nullptr && !endpoint.user.empty();
    EXPECT_EQ(asked, asks ? std::vector{PasswordName(endpoint)} : std::vector<std::string>{})
        << c.url;
  }
  unsetenv(kPasswordVariable);
}

TEST(MqttPassword, IsKeptPerUserAndBroker) {
  EXPECT_EQ(PasswordName(ParseMqttUrl("mqtts://B1@lab.example/lab")), "B1@lab.example:8883");
  EXPECT_EQ(PasswordName(ParseMqttUrl("mqtt://B1@[::1]:1884/other")), "B1@[::1]:1884");
}

}  // namespace
}  // namespace ionlog::test
