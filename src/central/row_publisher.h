// SPDX-License-Identifier: GPL-3.0-or-later
// Publishes the rows of the current data file over MQTT, from the file, on a
// thread of its own: logging only tells it what was written and never waits.
// A row counts as delivered only when the gatherer's receipt says the central
// table holds it: until then it is kept and published again (with the same
// sent_us, so that a repeat changes nothing there) after a reconnection, when
// a gatherer starts listening, and when no receipt came for a while. How far
// it got is kept beside the file, so after an outage, a crash or a reboot the
// rest is published in order before newer rows. Rows stored anew or deleted
// are published again as a change of the same row. A retained status per bench
// says online/offline (the broker's last will), the data file and its last row.
// The file's journal goes the same way, line by line, after the rows.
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
  // How many rows of the current data file are not yet in the central store,
  // from the publisher's thread: once rows have waited 2 s for their receipts
  // (again at most every 10 s while the count changes), and 0 once none wait
  // any more. Rows confirmed within a moment are not told.
  std::function<void(std::int64_t)> progress;
};

// A count of rows not yet in the central store, as the bench tells it:
// "12 rows not yet in the central store", "every row is in the central store".
std::string WaitingRowsText(std::int64_t waiting);

class RowPublisher {
 public:
  explicit RowPublisher(PublisherOptions options);
  // Says "offline", waits a little for the broker to take it, and stops.
  // Rows not yet delivered (confirmed) stay for the next run.
  ~RowPublisher();
  RowPublisher(const RowPublisher&) = delete;
  RowPublisher& operator=(const RowPublisher&) = delete;

  // What the table did (a listener of MeasurementTable::Listen). Any thread;
  // returns at once.
  void Follow(const FileWrite& write);
  // Waits until the central store confirmed every row and change of the
  // current data file and every line of its journal, or until timeout; true
  // when it did.
  bool WaitAllDelivered(std::chrono::milliseconds timeout);
  // Rows of the current data file the central store has not confirmed.
  std::int64_t Undelivered() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace ionlog
