// SPDX-License-Identifier: GPL-3.0-or-later
// --publish in a build without the MQTT and PostgreSQL libraries.
#include "cli_publish.h"

namespace ionlog::cli {

std::unique_ptr<Publishing> StartPublishing(const PublishOptions& options) {
  if (!options.address.url.empty()) {
    throw CliUsageError("this ionlog-cli was built without publishing (IONLOG_CENTRAL)");
  }
  return nullptr;
}

}  // namespace ionlog::cli
