// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing and showing MQTT addresses.
#include "central/mqtt_url.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ionlog {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%41" becomes 'A', while "%4" at the end leaves high
    // at -1 and is refused.
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0)
      throw std::invalid_argument("a '%' in the address is not followed by two hex digits");
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

MqttEndpoint ParseMqttUrl(std::string_view url) {
  MqttEndpoint endpoint;
  if (url.starts_with("mqtt://")) {
    url.remove_prefix(7);
  } else if (url.starts_with("mqtts://")) {
    url.remove_prefix(8);
    endpoint.tls = true;
    endpoint.port = 8883;
  } else {
    throw std::invalid_argument("the address must start with mqtt:// or mqtts://");
  }
  const std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  // Trailing slashes are dropped so that joining further levels with '/' makes no empty one:
  // "lab/a//" becomes "lab/a".
  std::string_view prefix = slash == std::string_view::npos ? "" : url.substr(slash + 1);
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  if (prefix.empty())
    throw std::invalid_argument("the address needs a topic prefix: mqtt://HOST/PREFIX");
  if (prefix.find_first_of("+#") != std::string_view::npos || prefix.starts_with('/')) {
    throw std::invalid_argument("the topic prefix may not hold '+', '#' or start with '/'");
  }
  endpoint.prefix = prefix;
  // The last '@' ends the login, so a user name may itself hold an '@'.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view login = authority.substr(0, at);
    // Tested before decoding, so only a literal ':' counts as a password; a user name that holds
    // one is written with %3A.
    if (login.find(':') != std::string_view::npos) throw std::invalid_argument(kPasswordInAddress);
    endpoint.user = PercentDecoded(login);
    if (endpoint.user.empty())
      throw std::invalid_argument("the address has an '@' but no user name");
    authority.remove_prefix(at + 1);
  }
  const std::size_t colon = authority.rfind(':');
  // A colon with a ']' after it belongs to an IPv6 host: "[::1]" has no port, "[::1]:1884" has
  // port 1884.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses trailing characters as in "1883x"; an empty port fails as a conversion
    // error.
    if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      throw std::invalid_argument("the port must be a number from 1 to 65535");
    }
    endpoint.port = value;
    authority = authority.substr(0, colon);
  }
  if (authority.starts_with('[') && authority.ends_with(']')) {
    authority = authority.substr(1, authority.size() - 2);
  }
  if (authority.empty()) throw std::invalid_argument("the address has no host");
  endpoint.host = authority;
  return endpoint;
}

void TakePassword(MqttEndpoint& endpoint, const std::string& password_file,
                  const KeptPassword& kept) {
  // The first source present decides, even when it yields nothing: an empty file or an empty
  // variable leaves the password empty and the kept one is not asked for.
  if (!password_file.empty()) {
    std::ifstream in(password_file);
    if (!in) throw std::invalid_argument("cannot read the password file " + password_file);
    std::getline(in, endpoint.password);
    // A file with CRLF line ends leaves a '\r' that getline does not remove, and it would become
    // part of the password.
    if (!endpoint.password.empty() && endpoint.password.back() == '\r')
      endpoint.password.pop_back();
  } else if (const char* password = std::getenv(kPasswordVariable); password != nullptr) {
    endpoint.password = password;
  } else if (!endpoint.user.empty()) {
    endpoint.password = kept(PasswordName(endpoint)).value_or("");
  }
  if (!endpoint.password.empty() && endpoint.user.empty()) {
    throw std::invalid_argument("a password needs a user name (mqtt://USER@HOST/...)");
  }
}

std::string PasswordName(const MqttEndpoint& endpoint) {
  // Parsing stripped the brackets; without them the port could not be told from the last group of
  // an IPv6 address.
  const bool ipv6 = endpoint.host.find(':') != std::string::npos;
  return endpoint.user + "@" + (ipv6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" +
         std::to_string(endpoint.port);
}

std::string MaskedUrl(const MqttEndpoint& endpoint) {
  std::string url = endpoint.tls ? "mqtts://" : "mqtt://";
  if (!endpoint.user.empty()) {
    url += endpoint.user;
    if (!endpoint.password.empty()) url += ":***";
    url += '@';
  }
  const bool ipv6 = endpoint.host.find(':') != std::string::npos;
  url += ipv6 ? "[" + endpoint.host + "]" : endpoint.host;
  return url + ":" + std::to_string(endpoint.port) + "/" + endpoint.prefix;
}

}  // namespace ionlog
