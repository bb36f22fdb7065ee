// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT address options.
#include "cli_mqtt.h"

#include <stdexcept>

namespace ionlog::cli {

MqttEndpoint EndpointOption(const CliArgs& args, const std::string& option) {
  MqttEndpoint endpoint;
  const auto file = args.options.find("password-file");
  try {
    endpoint = ParseMqttUrl(args.options.at(option));
    TakePassword(endpoint, file == args.options.end() ? "" : file->second);
  } catch (const std::invalid_argument& e) {
    throw CliUsageError("--" + option + ": " + e.what());
  }
  if (const auto ca = args.options.find("ca-file"); ca != args.options.end()) {
    if (!endpoint.tls) throw CliUsageError("--ca-file is for mqtts:// addresses");
    endpoint.ca_file = ca->second;
  }
  return endpoint;
}

}  // namespace ionlog::cli
