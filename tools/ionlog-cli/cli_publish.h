// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing the rows a device command stores (--publish URL), and the MQTT
// address options that publish and gather share.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "commands.h"
#include "storage/measurement_table.h"

namespace ionlog::cli {

// The options of publishing that poll and notebook take.
inline const std::set<std::string> kPublishOptions = {"publish", "bench", "ca-file",
                                                      "password-file"};
inline constexpr char kPublishUsage[] =
    "[--publish mqtt[s]://[USER@]HOST[:PORT]/PREFIX [--bench NAME] [--ca-file F] "
    "[--password-file F]]";

class Publishing {
 public:
  virtual ~Publishing() = default;
  // Follows the table's file from now on; declare the Publishing before the table.
  virtual void Follow(MeasurementTable& table) = 0;
  // At the end of the command: waits a while for the broker to take the rest
  // and says how many rows are left for the next run.
  virtual void Finish() = 0;
};

// options and the options of publishing.
inline std::set<std::string> WithPublishOptions(std::set<std::string> options) {
  options.insert(kPublishOptions.begin(), kPublishOptions.end());
  return options;
}

// nullptr without --publish. Throws CliUsageError for a bad address.
std::unique_ptr<Publishing> StartPublishing(const CliArgs& args);

}  // namespace ionlog::cli
