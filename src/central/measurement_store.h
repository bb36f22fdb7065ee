// SPDX-License-Identifier: GPL-3.0-or-later
// The central table in PostgreSQL: the schema, made or upgraded by the
// gatherer itself under a version table, and the upsert of one row message.
// Message values reach SQL only as parameters.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "central/row_message.h"

struct pg_conn;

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

// The schema version this program writes.
inline constexpr int kSchemaVersion = 1;

class MeasurementStore {
 public:
  // Connects (conninfo as libpq takes it) and brings the schema to
  // kSchemaVersion. Throws DatabaseUnavailable.
  explicit MeasurementStore(const std::string& conninfo);
  ~MeasurementStore();
  MeasurementStore(const MeasurementStore&) = delete;
  MeasurementStore& operator=(const MeasurementStore&) = delete;

  // Inserts the row or brings the stored one up to date, committed when it
  // returns; the same message again changes nothing. Throws RowRefused or
  // DatabaseUnavailable.
  void Upsert(const RowMessage& row);

 private:
  struct ConnDeleter {
    void operator()(pg_conn* conn) const;
  };
  void Exec(const std::string& sql);
  std::unique_ptr<pg_conn, ConnDeleter> conn_;
};

}  // namespace ionlog
