// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer's one database writer: whatever rows its MQTT connections hand
// in while it is busy are committed together in the next transaction (one
// WAL flush for all of them), and each connection learns when its rows are
// committed, so that only then it acknowledges them to the broker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "central/backoff.h"
#include "central/central_log.h"
#include "central/row_message.h"
#include "gather/measurement_store.h"

namespace ionlog {

// How the gatherer waits between attempts at the broker or the database.
inline Backoff GatherBackoff() {
  return Backoff(std::chrono::milliseconds(250), std::chrono::seconds(5));
}

class RowWriter {
 public:
  // Connects to the database (conninfo as libpq takes it) and brings its
  // schema up to date before it returns, or logs why it cannot yet.
  RowWriter(std::string conninfo, CentralLog& log, const std::atomic<bool>& stopping);
  ~RowWriter();  // after stopping is set
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Blocks until the rows and bench statuses (these in their order) are
  // committed and returns the rows stored: those the database refused are
  // logged and left out. Returns nothing when the gatherer stops first: then
  // they may or may not be stored and must not be acknowledged. While the
  // database is away it blocks. Journal lines, when given, are committed with
  // them and handed back in journal: those stored (or held already).
  std::optional<std::vector<RowMessage>> Commit(std::vector<RowMessage> rows,
                                                std::vector<BenchStatus> statuses = {},
                                                std::vector<JournalMessage>* journal = nullptr);

 private:
  struct Turn {
    std::vector<RowMessage> rows;
    std::vector<BenchStatus> statuses;
    std::vector<JournalMessage> journal;
    bool committed = false;
    std::vector<bool> refused;  // of rows, once committed
    std::vector<bool> refused_lines;  // of journal
  };
  bool OpenStore();
  void Run();
  // Which rows and journal lines were refused; nothing when the gatherer stopped first.
  struct Refused {
    std::vector<bool> rows;
    std::vector<bool> lines;
  };
  std::optional<Refused> CommitUntilStopped(const std::vector<RowMessage>& rows,
                                            const std::vector<BenchStatus>& statuses,
                                            const std::vector<JournalMessage>& journal);

  const std::string conninfo_;
  CentralLog& log_;
  const std::atomic<bool>& stopping_;
  std::unique_ptr<MeasurementStore> store_;  // only the writer thread uses it
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Turn*> waiting_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace ionlog
