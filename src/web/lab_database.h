// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's reading connections to the central PostgreSQL store: a few
// connections, each read-only, taken by one request at a time, connected
// again when the database went away. Values reach SQL only as parameters.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

namespace ionlog {

// The database is away or refused the query.
class LabDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using DbValue = std::optional<std::string>;  // empty for NULL
using DbRows = std::vector<std::vector<DbValue>>;

class LabDatabase {
 public:
  explicit LabDatabase(std::string conninfo);
  ~LabDatabase();
  LabDatabase(const LabDatabase&) = delete;
  LabDatabase& operator=(const LabDatabase&) = delete;

  // Runs one read-only query with its parameters (texts, NULL when empty);
  // tries once more on a fresh connection when the connection was lost.
  // Throws LabDatabaseError.
  DbRows Query(const char* sql, const std::vector<DbValue>& parameters = {});

  // Runs one read-only query and hands its rows to visit one at a time, as
  // the database sends them in batches, so that a million rows never sit in
  // memory at once; a NULL is an empty text, and the texts last for the call.
  // Throws LabDatabaseError; whatever visit throws propagates.
  void Stream(const std::string& sql, const std::vector<DbValue>& parameters,
              const std::function<void(std::span<const std::string_view>)>& visit);

 private:
  struct ConnDeleter {
    void operator()(pg_conn* conn) const;
  };
  using Conn = std::unique_ptr<pg_conn, ConnDeleter>;
  Conn Take();
  void Give(Conn conn);

  const std::string conninfo_;
  std::mutex mutex_;
  std::vector<Conn> idle_;
};

}  // namespace ionlog
