// SPDX-License-Identifier: GPL-3.0-or-later
// The central table in PostgreSQL: the schema, made or upgraded by the
// gatherer itself under a version table, and the upsert of one row message.
// Message values reach SQL only as parameters.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "central/journal_message.h"
#include "central/row_message.h"

struct pg_conn;
struct pg_result;

namespace ionlog {

// The database is away or refused the work; try again later.
class DatabaseUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The database refused this row's values; retrying would not help.
class RowRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A journal line whose previous hash is not the hash of the line before it
// in the table (or, the first, does not begin a chain).
struct JournalBreak {
  std::string bench;
  std::string data_file;
  std::int64_t seq = 0;
};

// "the journal of data file ... of bench "B1" breaks at entry 5: ...", for the log.
std::string JournalBreakText(const JournalBreak& broken);

// The rows of a query's result, NULL as nothing.
using QueryRows = std::vector<std::vector<std::optional<std::string>>>;
QueryRows RowsOf(const pg_result* result);

// The journal lines of data_file the central store holds, for a check: rows
// of bench, seq and the line, by bench and seq; none when the store holds no
// journal. Only reads. Throws DatabaseUnavailable.
QueryRows CentralJournalLines(const std::string& conninfo, const std::string& data_file);

// A row of a batch the database refused, and its reason.
struct RefusedRow {
  std::size_t index;  // into the batch
  std::string reason;
};

// Checks a database address (libpq's connection string or URI) as a user
// gave it: throws std::invalid_argument when libpq cannot read it or when it
// holds a password, which belongs in ~/.pgpass, the file PGPASSFILE names or
// the variable PGPASSWORD, out of the list of processes.
void CheckConninfo(const std::string& conninfo);

// The schema version this program writes.
inline constexpr int kSchemaVersion = 4;

class MeasurementStore {
 public:
  // Connects (conninfo as libpq takes it) and brings the schema to
  // kSchemaVersion. Throws DatabaseUnavailable.
  explicit MeasurementStore(const std::string& conninfo);
  ~MeasurementStore();
  MeasurementStore(const MeasurementStore&) = delete;
  MeasurementStore& operator=(const MeasurementStore&) = delete;

  // Inserts the rows or brings the stored ones up to date, in one transaction
  // committed when it returns; the same message again changes nothing, and of
  // two messages about one row the one sent later wins, in any order. A row
  // the database refuses is left out and returned; the others are stored.
  // Throws DatabaseUnavailable (nothing is committed then).
  std::vector<RefusedRow> Upsert(std::span<const RowMessage> rows);

  // Brings the table benches up to the statuses, in the order given, in one
  // transaction: a change of state starts its "since", the same state again
  // keeps it. A status the database refuses is left out and returned.
  // Throws DatabaseUnavailable (nothing is committed then).
  std::vector<RefusedRow> UpsertStatuses(std::span<const BenchStatus> statuses);

  // Adds the journal lines the table lacks (a line it holds stays as it is),
  // in one transaction, and checks the chain where a line added meets its
  // neighbours: the breaks found are returned, each once. A line the database
  // refuses is left out and listed in refused. Throws DatabaseUnavailable.
  // (journal_store.cpp)
  std::vector<JournalBreak> InsertJournal(std::span<const JournalMessage> lines,
                                          std::vector<RefusedRow>& refused);

 private:
  struct ConnDeleter {
    void operator()(pg_conn* conn) const;
  };
  void Exec(const std::string& sql);
  // One statement over rows; throws RowRefused or DatabaseUnavailable.
  void UpsertStatement(std::span<const RowMessage* const> rows);
  // One statement with parameters, and the rows it returned; throws
  // RowRefused or DatabaseUnavailable.
  QueryRows ExecParams(const char* sql, const std::vector<std::optional<std::string>>& values);
  std::unique_ptr<pg_conn, ConnDeleter> conn_;
};

}  // namespace ionlog
