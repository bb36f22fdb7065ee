// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT address options.
#include "cli_mqtt.h"

#include <stdexcept>

namespace ionlog::cli {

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
  return endpoint;
}

}  // namespace ionlog::cli
