// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT address options.
#include "cli_mqtt.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/secret_store.h"

namespace ionlog::cli {

// Builds the MQTT endpoint from the address options and, if asked, has the system keep its
// password. The URL is parsed first because the password and the CA file are added to the endpoint
// it gives. A std::invalid_argument from the URL or the password becomes a CliUsageError that
// starts with the option's name.
MqttEndpoint EndpointOption(const MqttAddressOptions& address, const std::string& option) {
  MqttEndpoint endpoint;
  try {
    endpoint = ParseMqttUrl(address.url);
    TakePassword(endpoint, address.password_file);
  } catch (const std::invalid_argument& e) {
    throw CliUsageError(option + ": " + e.what());
  }
  if (!address.ca_file.empty()) {
    if (!endpoint.tls) throw CliUsageError("--ca-file is for mqtts:// addresses");
    endpoint.ca_file = address.ca_file;
  }
  if (address.remember_password) {
    // Only a password given now is kept: one read back from the store is there already.
    if (address.password_file.empty() && std::getenv(kPasswordVariable) == nullptr) {
      throw CliUsageError("--remember-password keeps the password of --password-file or " +
                          std::string(kPasswordVariable) + ", and neither is given");
    }
    // A kept password is filed for the user and host of the address.
    if (endpoint.user.empty()) {
      throw CliUsageError("--remember-password needs a user in the address (mqtt://USER@HOST/...)");
    }
    // Storing comes after the checks, so a command line refused above leaves the store unchanged.
    StoreSecret(PasswordName(endpoint), endpoint.password);
    std::fprintf(stderr, "the password of %s is kept in the system's store of passwords\n",
                 PasswordName(endpoint).c_str());
  }
  return endpoint;
}

}  // namespace ionlog::cli
