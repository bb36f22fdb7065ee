// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing the rows a device command stores (--publish URL), and the MQTT
// address options that publish and gather share.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "commands.h"
#include "storage/measurement_table.h"

namespace ionlog::cli {

// An MQTT address on the command line: the URL of --publish or --mqtt, and
// the files beside it.
struct MqttAddressOptions {
  std::string url;
  std::string ca_file;
  std::string password_file;
  bool remember_password = false;
};

// --ca-file F and --password-file F, which publish and gather share.
inline void DeclareMqttFiles(CLI::App& command, MqttAddressOptions& address) {
  command.add_option("--ca-file", address.ca_file, "the CA certificates (PEM) for mqtts://")
      ->type_name("F");
  command
      .add_option("--password-file", address.password_file,
                  "the MQTT password: the file's first line (else $IONLOG_MQTT_PASSWORD), for the "
                  "USER of the address")
      ->type_name("F");
  command.add_flag("--remember-password", address.remember_password,
                   "keep the password of --password-file or $IONLOG_MQTT_PASSWORD in the system's "
                   "store of passwords (Credential Manager, Secret Service) for the USER and HOST "
                   "of the address: later runs need neither");
}

// The options of publishing that poll and notebook take.
struct PublishOptions {
  MqttAddressOptions address;  // no url: no publishing
  std::string bench;           // empty: the host's name
};

inline void DeclarePublishing(CLI::App& command, PublishOptions& options) {
  command
      .add_option("--publish", options.address.url,
                  "also publish each stored row over MQTT under PREFIX/BENCH")
      ->type_name("mqtt[s]://[USER@]HOST[:PORT]/PREFIX");
  command.add_option("--bench", options.bench, "the bench's name in the topic (the host's name)")
      ->type_name("NAME");
  DeclareMqttFiles(command, options.address);
}

class Publishing {
 public:
  virtual ~Publishing() = default;
  // Follows the table's file from now on; declare the Publishing before the table.
  virtual void Follow(MeasurementTable& table) = 0;
  // Publishes what the central store lacks of a data file of `records` records.
  virtual void FollowFile(const std::string& path, std::int64_t records) = 0;
  // At the end of the command: waits up to `within` for the central store to
  // confirm the rest and says how many rows it lacks, which are published
  // first at the next run. True when it lacks none.
  virtual bool Finish(std::chrono::seconds within = std::chrono::seconds(10)) = 0;
};

// nullptr without --publish. Throws CliUsageError for a bad address.
std::unique_ptr<Publishing> StartPublishing(const PublishOptions& options);

}  // namespace ionlog::cli
