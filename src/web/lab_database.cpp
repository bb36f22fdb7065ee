// SPDX-License-Identifier: GPL-3.0-or-later
// Reading connections over libpq.
#include "web/lab_database.h"

#include <libpq-fe.h>

namespace ionlog {
namespace {

// The most idle connections kept (one per busy request thread beyond is closed).
constexpr std::size_t kMaxIdle = 8;
// The rows a stream fetches at a time.
constexpr int kStreamBatch = 5000;

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters as libpq takes them: texts, or null for NULL.
std::vector<const char*> Values(const std::vector<DbValue>& parameters) {
  std::vector<const char*> values(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    values[i] = parameters[i] ? parameters[i]->c_str() : nullptr;
  }
  return values;
}

}  // namespace

void LabDatabase::ConnDeleter::operator()(pg_conn* conn) const { PQfinish(conn); }

LabDatabase::LabDatabase(std::string conninfo) : conninfo_(std::move(conninfo)) {}

LabDatabase::~LabDatabase() = default;

LabDatabase::Conn LabDatabase::Take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      Conn conn = std::move(idle_.back());
      idle_.pop_back();
      return conn;
    }
  }
  Conn conn(PQconnectdb(conninfo_.c_str()));
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    throw LabDatabaseError(conn ? PQerrorMessage(conn.get()) : "out of memory");
  }
  // This program only reads: a role with SELECT is enough, and nothing here writes.
  // Its queries are short: compiling them (JIT) took longer than it saved.
  Result set(PQexec(conn.get(),
                    "SET client_encoding TO 'UTF8'; SET default_transaction_read_only TO on; "
                    "SET jit TO off"));
  if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) {
    throw LabDatabaseError(PQerrorMessage(conn.get()));
  }
  return conn;
}

void LabDatabase::Give(Conn conn) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(conn));
}

DbRows LabDatabase::Query(const char* sql, const std::vector<DbValue>& parameters) {
  const std::vector<const char*> values = Values(parameters);
  for (int attempt = 0;; ++attempt) {
    Conn conn = Take();
    Result result(PQexecParams(conn.get(), sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
      DbRows rows(static_cast<std::size_t>(PQntuples(result.get())));
      const int columns = PQnfields(result.get());
      for (int row = 0; row < PQntuples(result.get()); ++row) {
        auto& out = rows[static_cast<std::size_t>(row)];
        out.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
          if (PQgetisnull(result.get(), row, column)) {
            out.emplace_back();
          } else {
            out.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                                         static_cast<std::size_t>(
                                             PQgetlength(result.get(), row, column))));
          }
        }
      }
      Give(std::move(conn));
      return rows;
    }
    const std::string message = PQerrorMessage(conn.get());
    // A connection the database dropped (a restart) is closed; the query runs once more.
    if (PQstatus(conn.get()) == CONNECTION_OK) {
      Give(std::move(conn));
      throw LabDatabaseError(message);
    }
    {
      std::lock_guard lock(mutex_);
      idle_.clear();  // the others went with it
    }
    if (attempt > 0) throw LabDatabaseError(message);
  }
}

void LabDatabase::Stream(const std::string& sql, const std::vector<DbValue>& parameters,
                         const std::function<void(std::span<const std::string_view>)>& visit) {
  const std::vector<const char*> values = Values(parameters);
  // A cursor over the whole query. A connection that fails, or whose reader
  // gives up half-way, is closed (it goes with the exception), never handed
  // on inside its transaction.
  Conn conn;
  for (int attempt = 0;; ++attempt) {
    conn = Take();
    Result begun(PQexec(conn.get(), "BEGIN READ ONLY"));
    if (PQresultStatus(begun.get()) == PGRES_COMMAND_OK) break;
    const std::string message = PQerrorMessage(conn.get());
    // A connection the database dropped (a restart): once more on a fresh one.
    if (PQstatus(conn.get()) == CONNECTION_OK || attempt > 0) throw LabDatabaseError(message);
    std::lock_guard lock(mutex_);
    idle_.clear();
  }
  const std::string declare = "DECLARE ionlog_rows NO SCROLL CURSOR FOR " + sql;
  Result declared(PQexecParams(conn.get(), declare.c_str(), static_cast<int>(values.size()),
                               nullptr, values.data(), nullptr, nullptr, 0));
  if (PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
    throw LabDatabaseError(PQerrorMessage(conn.get()));
  }
  const std::string fetch = "FETCH " + std::to_string(kStreamBatch) + " FROM ionlog_rows";
  std::vector<std::string_view> texts;
  while (true) {
    Result batch(PQexec(conn.get(), fetch.c_str()));
    if (PQresultStatus(batch.get()) != PGRES_TUPLES_OK) {
      throw LabDatabaseError(PQerrorMessage(conn.get()));
    }
    const int rows = PQntuples(batch.get());
    const int columns = PQnfields(batch.get());
    texts.resize(static_cast<std::size_t>(columns));
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        texts[static_cast<std::size_t>(column)] = std::string_view(
            PQgetvalue(batch.get(), row, column),
            static_cast<std::size_t>(PQgetlength(batch.get(), row, column)));
      }
      visit(texts);
    }
    if (rows < kStreamBatch) break;
  }
  Result committed(PQexec(conn.get(), "COMMIT"));
  if (PQresultStatus(committed.get()) != PGRES_COMMAND_OK) {
    throw LabDatabaseError(PQerrorMessage(conn.get()));
  }
  Give(std::move(conn));
}

}  // namespace ionlog
