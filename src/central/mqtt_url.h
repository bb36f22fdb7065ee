// SPDX-License-Identifier: GPL-3.0-or-later
// Where the rows go or come from: an mqtt:// or mqtts:// address with an
// optional user and the topic prefix, as the user writes it; the password
// comes from a file, the environment or the system's store of passwords.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_store.h"

namespace ionlog {

struct MqttEndpoint {
  bool tls = false;
  std::string host;
  int port = 1883;
  std::string user;      // empty: no login
  std::string password;  // never printed; see MaskedUrl
  std::string prefix;    // topic prefix, without a trailing '/'
  std::string ca_file;   // mqtts: the CA certificates; empty: the system's
};

// The variable that may hold the broker password.
inline constexpr char kPasswordVariable[] = "IONLOG_MQTT_PASSWORD";

// Why an address may not hold a password, and where it goes instead.
inline constexpr char kPasswordInAddress[] =
    "leave the password out of the address, where every user of this computer can see it in "
    "the list of processes: put it in a password file or in the variable IONLOG_MQTT_PASSWORD";

// Parses mqtt://[user@]HOST[:PORT]/PREFIX (mqtts:// for TLS, port 8883 by
// default). The user may be %-encoded; an address with a password is refused
// (kPasswordInAddress). Throws std::invalid_argument naming what is wrong.
MqttEndpoint ParseMqttUrl(std::string_view url);

// The name the system keeps the password of the endpoint's user under:
// "USER@HOST:PORT" (a user has one password per broker).
std::string PasswordName(const MqttEndpoint& endpoint);

// The password kept under a name, if any: the system's (LoadSecret), or the
// one the operator typed for this run.
using KeptPassword = std::function<std::optional<std::string>(const std::string& name)>;

// Sets the password from the first line of password_file when one is named,
// else from $IONLOG_MQTT_PASSWORD, else, for an address with a user, the one
// kept for it: so it stays out of process lists and settings, and a file or
// the variable wins over what was kept. Throws std::invalid_argument.
void TakePassword(MqttEndpoint& endpoint, const std::string& password_file,
                  const KeptPassword& kept = LoadSecret);

// The address to show: the password replaced by "***".
std::string MaskedUrl(const MqttEndpoint& endpoint);

}  // namespace ionlog
