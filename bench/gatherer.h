// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux gatherer (ionlog-cli gather) of the central benchmarks, started
// and subscribed.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/central_servers.h"
#include "support/files.h"

namespace ionlog::bench {

// A gatherer of broker's rows into db, named client_id, with the further
// options given; returns once it says it is gathering. Its output goes to
// client_id.log in dir.
inline std::unique_ptr<test::ChildProcess> StartGatherer(const test::SharedTempDir& dir,
                                                         const test::Mosquitto& broker,
                                                         const test::Postgres& db,
                                                         const std::string& client_id,
                                                         const std::vector<std::string>& options) {
  const std::string log = dir.File(client_id + ".log");
  std::vector<std::string> args = {std::string(IONLOG_BINARY_DIR) + "/tools/ionlog-cli/ionlog-cli",
                                   "gather",
                                   "--mqtt",
                                   broker.Url(),
                                   "--db",
                                   db.Conninfo(),
                                   "--client-id",
                                   client_id};
  args.insert(args.end(), options.begin(), options.end());
  auto gatherer = std::make_unique<test::ChildProcess>(args, log);
  while (test::ReadBytes(log).find("gathering") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return gatherer;
}

}  // namespace ionlog::bench
