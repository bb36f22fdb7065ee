// The MQTT address options.
#include "cli_mqtt.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ionlog::cli {

MqttEndpoint EndpointOption(const CliArgs& args, const std::string& option) {
  MqttEndpoint endpoint;
  try {
    endpoint = ParseMqttUrl(args.options.at(option));
  } catch (const std::invalid_argument& e) {
    throw CliUsageError("--" + option + ": " + e.what());
  }
  if (const auto file = args.options.find("password-file"); file != args.options.end()) {
    std::ifstream in(file->second);
    if (!in) throw CliUsageError("--password-file: cannot read " + file->second);
    std::getline(in, endpoint.password);
    if (!endpoint.password.empty() && endpoint.password.back() == '\r')
      endpoint.password.pop_back();
  } else if (const char* password = std::getenv(kPasswordVariable);
             password != nullptr && endpoint.password.empty()) {
    endpoint.password = password;
  }
  if (!endpoint.password.empty() && endpoint.user.empty()) {
    throw CliUsageError("--" + option + ": a password needs a user name (mqtt://USER@HOST/...)");
  }
  if (const auto ca = args.options.find("ca-file"); ca != args.options.end()) {
    if (!endpoint.tls) throw CliUsageError("--ca-file is for mqtts:// addresses");
    endpoint.ca_file = ca->second;
  }
  return endpoint;
}

}  // namespace ionlog::cli
