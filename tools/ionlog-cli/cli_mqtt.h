// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT address of a command line: the URL, the password from a file or
// the environment instead of the URL (so that it stays out of the process
// list), and the CA file for mqtts://.
#pragma once

#include <string>

#include "central/mqtt_url.h"
#include "cli_publish.h"
#include "commands.h"

namespace ionlog::cli {

// The endpoint of the URL given as option, with --password-file F (its first
// line), $IONLOG_MQTT_PASSWORD or the password the system keeps for a user
// given without a password, and --ca-file; with --remember-password the
// system keeps the password given. Throws CliUsageError, or
// std::runtime_error when the system cannot keep it.
MqttEndpoint EndpointOption(const MqttAddressOptions& address, const std::string& option);

}  // namespace ionlog::cli
