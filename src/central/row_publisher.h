// SPDX-License-Identifier: GPL-3.0-or-later
// Publishes the rows of the current data file over MQTT, from the file, on a
// thread of its own: logging only tells it what was written and never waits.
// A row counts as delivered when the broker acknowledged it (QoS 1); how far
// that got is kept beside the file, so after an outage, a crash or a reboot the
// rest is published in order before newer rows. Rows stored anew or deleted
// are published again as a change of the same row. A retained status per bench
// says online/offline (the broker's last will), the data file and its last row.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "central/mqtt_url.h"
#include "storage/measurement_table.h"

namespace ionlog {

struct PublisherOptions {
  MqttEndpoint endpoint;
  std::string bench;  // the host name unless set
  // Connection news and trouble, from the publisher's thread; each text once
  // until something else happened.
  std::function<void(const std::string&)> log;
};

class RowPublisher {
 public:
  explicit RowPublisher(PublisherOptions options);
  // Says "offline", waits a little for the broker to take it, and stops.
  // Rows not yet delivered stay for the next run.
  ~RowPublisher();
  RowPublisher(const RowPublisher&) = delete;
  RowPublisher& operator=(const RowPublisher&) = delete;

  // What the table did (a listener of MeasurementTable::Listen). Any thread;
  // returns at once.
  void Follow(const FileWrite& write);
  // Waits until every row and change of the current data file is delivered,
  // or until timeout; true when it is.
  bool WaitAllDelivered(std::chrono::milliseconds timeout);
  // Rows of the current data file not yet delivered.
  std::int64_t Undelivered() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace ionlog
