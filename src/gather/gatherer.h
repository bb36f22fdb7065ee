// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer: subscribes to every bench's rows with a persistent session
// (one per connection) and writes them into the central table, many rows a
// transaction, acknowledging a message only once its row is committed, and
// then telling each bench which of its rows the table holds (receipts).
// Survives the broker and the database going away.
#pragma once

#include <functional>
#include <string>

#include "central/mqtt_url.h"

namespace ionlog {

struct GathererOptions {
  MqttEndpoint endpoint;
  std::string conninfo;   // libpq's connection string or URI
  std::string client_id;  // the broker keeps the session under it
  std::string share;      // a shared-subscription group: gatherers in it split the rows
  // MQTT connections (sessions client_id-1...; client_id alone for one), in a
  // shared subscription of their own unless share is set. Keep it the same
  // between runs: rows queued for a session wait for it.
  int connections = 1;
  // Receipts to the benches after each commit (off only to measure what they cost).
  bool receipts = true;
  std::function<void(const std::string&)> log;
};

// Runs until stop() returns true; stop is asked at least every few tenths of a second.
void RunGatherer(const GathererOptions& options, const std::function<bool()>& stop);

}  // namespace ionlog
