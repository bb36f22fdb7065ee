// SPDX-License-Identifier: GPL-3.0-or-later
// A bench and a central store for the tests: a data file the test writes,
// an in-process publisher following it, the gatherer as a child process, and
// the comparison of the file with the central table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "central/row_publisher.h"
#include "storage/measurement_table.h"
#include "support/central_servers.h"
#include "support/measurements.h"

namespace ionlog::test {

inline const std::string kCliPath = std::string(IONLOG_BINARY_DIR) + "/tools/ionlog-cli/ionlog-cli";

using Rows = std::vector<std::vector<std::string>>;

// How often part occurs in text.
std::size_t Count(const std::string& text, const std::string& part);

// A row message of bench on topic lab/<bench>/7/rows, record a JSON value;
// extra is written before the closing brace.
std::string RowJson(const std::string& bench, const std::string& record,
                    const std::string& extra = "", const std::string& note = "",
                    const std::string& sent_us = "1");

class CentralTest : public ::testing::Test {
 protected:
  // With tls the broker speaks only TLS; the gatherer and the publisher trust its CA file.
  // Without persistence a restart of the broker forgets its sessions and messages.
  explicit CentralTest(bool tls = false, bool persistence = true);
  ~CentralTest() override;

  // The gatherer, subscribed; its log is gather-<client_id>.log.
  std::unique_ptr<ChildProcess> StartGatherer(const std::string& client_id = "gatherer-1");
  // A publisher of bench "bench-1" that follows table_ (replacing one there was).
  void StartPublisher();
  void StopPublisher();
  // Stores count sample rows; returns at once, like the worker does.
  void Store(int count);

  // Every record of the data file as the central table should hold it:
  // record, N, value text, note, deleted ("t"/"f"), in record order.
  Rows FileRows() const { return FileRows(data_); }
  static Rows FileRows(const std::string& path);
  Rows TableRows() const;
  std::int64_t Gathered() const;
  // Waits until the table holds the rows of the file.
  bool TableMatchesFile() const { return TableMatchesFile(data_); }
  bool TableMatchesFile(const std::string& path) const;
  std::string GatherLog() const;  // of gatherer-1
  std::string PublishLog();

  SharedTempDir dir_;
  Mosquitto broker_{dir_.path()};
  Postgres db_{dir_.path()};
  const std::string data_ = dir_.File("ДАННЫЕ 1.DBF");
  std::mutex log_mutex_;
  std::string publish_log_;
  std::unique_ptr<RowPublisher> publisher_;  // before the table that tells it
  TableSubscription subscription_;
  RecordingDataFileHost host_;
  MeasurementTable table_;
  int stored_ = 0;
};

}  // namespace ionlog::test
