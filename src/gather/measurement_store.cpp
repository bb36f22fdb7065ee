// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements table over libpq.
#include "gather/measurement_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <numeric>
#include <tuple>

#include "central/central_log.h"

namespace ionlog {
namespace {

// Serialises schema changes between gatherers (an arbitrary application key).
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(74196001)";

// Each step takes the schema from version i to i + 1.
constexpr std::array<const char*, kSchemaVersion> kUpgrades = {
    R"sql(
CREATE TABLE measurements (
  bench text NOT NULL,
  meter_serial integer NOT NULL,
  data_file uuid NOT NULL,
  record bigint NOT NULL,
  n integer NOT NULL,
  data_file_name text NOT NULL,
  instrument_time timestamptz,
  pc_time timestamptz,
  chan integer NOT NULL,
  mode integer NOT NULL,
  ion text NOT NULL,
  value double precision,
  value_text text NOT NULL,
  unit text NOT NULL,
  temperature double precision,
  note text NOT NULL,
  source text NOT NULL,
  deleted boolean NOT NULL,
  sent_us bigint NOT NULL,
  gathered_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (bench, meter_serial, data_file, record)
);
CREATE INDEX measurements_pc_time ON measurements (pc_time);
)sql",
    R"sql(
CREATE TABLE benches (
  bench text PRIMARY KEY,
  online boolean,
  since timestamptz,
  heard_at timestamptz,
  data_file uuid,
  data_file_name text,
  last_record bigint,
  last_n integer,
  meter_serial integer,
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX measurements_bench_pc_time ON measurements (bench, pc_time);
INSERT INTO benches (bench, meter_serial)
  SELECT DISTINCT ON (bench) bench, meter_serial FROM measurements ORDER BY bench, sent_us DESC;
)sql",
    // A notebook row named by the meter's own record (its serial, its time,
    // what it measured), so that a notebook downloaded again is known as the
    // same records; the table keeps both copies, as the data files do. The
    // database fills it from the row itself, in rows written before too.
    // The epoch of an instant does not depend on the session's zone.
    R"sql(
CREATE FUNCTION ionlog_notebook_key(source text, meter_serial integer,
    instrument_time timestamptz, chan integer, mode integer, value_text text, unit text)
  RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN CASE WHEN source = 'notebook' AND instrument_time IS NOT NULL THEN
    meter_serial::text || '|' || extract(epoch FROM instrument_time)::bigint::text || '|' ||
    chan::text || '|' || mode::text || '|' || value_text || '|' || unit END;
ALTER TABLE measurements ADD COLUMN notebook_key text GENERATED ALWAYS AS
  (ionlog_notebook_key(source, meter_serial, instrument_time, chan, mode, value_text, unit)) STORED;
CREATE INDEX measurements_notebook_key ON measurements (notebook_key)
  WHERE notebook_key IS NOT NULL;
CREATE INDEX measurements_notebook_time ON measurements (instrument_time)
  WHERE source = 'notebook';
-- Every live row once: a polled row, or the first stored copy of a notebook
-- record; taken_at is when it was measured (the meter's time for the notebook).
CREATE VIEW measurement_records AS
SELECT m.*, CASE WHEN m.source = 'notebook' THEN m.instrument_time ELSE m.pc_time END AS taken_at
FROM measurements m
WHERE NOT m.deleted AND (m.notebook_key IS NULL OR NOT EXISTS (
  SELECT FROM measurements e
  WHERE e.notebook_key = m.notebook_key AND NOT e.deleted
    AND (e.bench, e.data_file, e.record) < (m.bench, m.data_file, m.record)));
)sql",
    // Every data file's journal, each line as the bench wrote it.
    R"sql(
CREATE TABLE journal (
  bench text NOT NULL,
  data_file uuid NOT NULL,
  seq bigint NOT NULL,
  utc timestamptz,
  local_time text NOT NULL,
  os_user text NOT NULL,
  host text NOT NULL,
  event text NOT NULL,
  record bigint,
  old_value text,
  new_value text,
  reason text,
  hash text NOT NULL,
  prev_hash text NOT NULL,
  line text NOT NULL,
  gathered_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (bench, data_file, seq)
);
CREATE INDEX journal_data_file ON journal (data_file, seq);
)sql",
};

// A bench's status. It went online or offline at the time of the status, or,
// for a last will (written when the bench connected), no earlier than the
// bench was last heard of. Offline, the last data file and row stay.
constexpr char kUpsertStatus[] = R"sql(
INSERT INTO benches AS b (bench, online, since, heard_at, data_file, data_file_name,
    last_record, last_n)
VALUES ($1, $2::boolean, $3::timestamptz, $3::timestamptz, $4::uuid, $5, $6::bigint, $7::integer)
ON CONFLICT (bench) DO UPDATE SET
    since = CASE WHEN b.online IS NOT DISTINCT FROM EXCLUDED.online THEN b.since
                 ELSE greatest(EXCLUDED.since, b.heard_at) END,
    online = EXCLUDED.online,
    heard_at = greatest(EXCLUDED.heard_at, b.heard_at),
    data_file = CASE WHEN EXCLUDED.online THEN EXCLUDED.data_file ELSE b.data_file END,
    data_file_name =
        CASE WHEN EXCLUDED.online THEN EXCLUDED.data_file_name ELSE b.data_file_name END,
    last_record = CASE WHEN EXCLUDED.online THEN EXCLUDED.last_record ELSE b.last_record END,
    last_n = CASE WHEN EXCLUDED.online THEN EXCLUDED.last_n ELSE b.last_n END,
    updated_at = now()
)sql";

// The meter a bench's rows came from last.
constexpr char kUpsertMeter[] = R"sql(
INSERT INTO benches AS b (bench, meter_serial) VALUES ($1, $2::integer)
ON CONFLICT (bench) DO UPDATE SET meter_serial = EXCLUDED.meter_serial, updated_at = now()
WHERE b.meter_serial IS DISTINCT FROM EXCLUDED.meter_serial
)sql";

// Ends at VALUES because UpsertSql appends one tuple per row and then kOnConflict, whose
// conditions use the alias m for the stored row. gathered_at and notebook_key are not listed: the
// first has a default and the database generates the second.
constexpr char kInsert[] = R"sql(
INSERT INTO measurements AS m (bench, meter_serial, data_file, record, n, data_file_name,
    instrument_time, pc_time, chan, mode, ion, value, value_text, unit, temperature, note,
    source, deleted, sent_us)
VALUES )sql";

// The most rows one statement carries (each takes 19 of libpq's 65,535 parameters).
constexpr std::size_t kMaxStatementRows = 1000;

// The types of one row's parameters, in the order of kInsert's columns.
constexpr std::array<const char*, 19> kParameterTypes = {
    "",                  // bench
    "integer",           // meter_serial
    "uuid",              // data_file
    "bigint",            // record
    "integer",           // n
    "",                  // data_file_name
    "timestamptz",       // instrument_time
    "timestamptz",       // pc_time
    "integer",           // chan
    "integer",           // mode
    "",                  // ion
    "double precision",  // value
    "",                  // value_text
    "",                  // unit
    "double precision",  // temperature
    "",                  // note
    "",                  // source
    "boolean",           // deleted
    "bigint",            // sent_us
};

// A message sent earlier than the stored one's changes nothing.
constexpr char kOnConflict[] = R"sql(
ON CONFLICT (bench, meter_serial, data_file, record) DO UPDATE SET
    n = EXCLUDED.n, data_file_name = EXCLUDED.data_file_name,
    instrument_time = EXCLUDED.instrument_time, pc_time = EXCLUDED.pc_time,
    chan = EXCLUDED.chan, mode = EXCLUDED.mode, ion = EXCLUDED.ion, value = EXCLUDED.value,
    value_text = EXCLUDED.value_text, unit = EXCLUDED.unit,
    temperature = EXCLUDED.temperature, note = EXCLUDED.note, deleted = EXCLUDED.deleted,
    sent_us = EXCLUDED.sent_us, gathered_at = now()
WHERE EXCLUDED.sent_us >= m.sent_us AND (m.n, m.data_file_name, m.instrument_time, m.pc_time, m.chan, m.mode, m.ion, m.value,
       m.value_text, m.unit, m.temperature, m.note, m.deleted)
    IS DISTINCT FROM
      (EXCLUDED.n, EXCLUDED.data_file_name, EXCLUDED.instrument_time, EXCLUDED.pc_time,
       EXCLUDED.chan, EXCLUDED.mode, EXCLUDED.ion, EXCLUDED.value, EXCLUDED.value_text,
       EXCLUDED.unit, EXCLUDED.temperature, EXCLUDED.note, EXCLUDED.deleted)
)sql";

// The upsert of count rows: their parameters numbered row by row.
std::string UpsertSql(std::size_t count) {
  std::string sql = kInsert;
  for (std::size_t row = 0; row < count; ++row) {
    sql += row == 0 ? "(" : ",\n(";
    for (std::size_t column = 0; column < kParameterTypes.size(); ++column) {
      if (column > 0) sql += ", ";
      // Parameters run on from row to row: row 0 takes $1 to $19, row 1 starts at 1 * 19 + 0 + 1 =
      // $20. UpsertStatement must lay out its values in the same order.
      sql += "$" + std::to_string(row * kParameterTypes.size() + column + 1);
      // ExecParams names no parameter types, so the cast tells the server how to read the text, as
      // in $2::integer. An empty type marks a text column, which needs none.
      if (*kParameterTypes[column] != '\0') sql += std::string("::") + kParameterTypes[column];
    }
    sql += ")";
  }
  return sql + kOnConflict;
}

// The key of a row in the table.
auto Key(const RowMessage& row) {
  // A tuple of references, so comparing copies no strings, but it must not outlive the row. The
  // fields are the table's primary key and kOnConflict's target; if they differed, Upsert could
  // leave two messages for one stored row in a statement, which PostgreSQL rejects.
  return std::tie(row.bench, row.meter_serial, row.data_file, row.record);
}

// Frees a libpq result on each way out of a function, including the throws.
struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string NumberText(double value) {
  char text[32];
  // 17 significant digits bring a double back exactly: 0.1 is sent as 0.10000000000000001. The
  // longest finite output, such as -1.7976931348623157e+308, has 24 characters and fits the
  // buffer.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

void CheckConninfo(const std::string& conninfo) {
  char* error = nullptr;
  // Parses without connecting. The options hold what the string itself gave, not the environment,
  // so a password in PGPASSWORD does not trip the check below.
  PQconninfoOption* const options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    // The text is copied before PQfreemem releases libpq's buffer; with no buffer at all, the
    // parse failed for want of memory.
    std::string reason = error != nullptr ? OneLine(error) : "out of memory";
    PQfreemem(error);
    throw std::invalid_argument(reason);
  }
  bool password = false;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    // The array lists the options libpq knows, with a null value for those not given. An empty
    // password counts as none.
    password = password || (std::string_view(option->keyword) == "password" &&
                            option->val != nullptr && *option->val != '\0');
  }
  // The options are freed before the throw; the flag is all that is needed from them.
  PQconninfoFree(options);
  if (password) {
    throw std::invalid_argument(
        "leave the password out of the address, where every user of this computer can see it "
        "in the list of processes: put it in ~/.pgpass (or the file PGPASSFILE names) or in "
        "the variable PGPASSWORD");
  }
}

// Copies the values out, so the rows stay valid after the result is cleared. The caller keeps
// ownership of the result.
QueryRows RowsOf(const pg_result* result) {
  QueryRows rows(static_cast<std::size_t>(PQntuples(result)));
  for (int row = 0; row < PQntuples(result); ++row) {
    for (int column = 0; column < PQnfields(result); ++column) {
      rows[static_cast<std::size_t>(row)].push_back(
          PQgetisnull(result, row, column)
              ? std::nullopt
              : std::optional<std::string>(PQgetvalue(result, row, column)));
    }
  }
  return rows;
}

// Defined here because the header only forward-declares pg_conn and does not include libpq.
void MeasurementStore::ConnDeleter::operator()(pg_conn* conn) const { PQfinish(conn); }

// Connects, then does the version check and the upgrades in one transaction under the schema lock.
// A throw after connecting still destroys conn_, which closes the connection, and the server then
// undoes the open transaction.
MeasurementStore::MeasurementStore(const std::string& conninfo)
    : conn_(PQconnectdb(conninfo.c_str())) {
  if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
    throw DatabaseUnavailable(conn_ ? OneLine(PQerrorMessage(conn_.get())) : "out of memory");
  }
  // Strings travel as text, and the server reads and returns them in this encoding whatever the
  // database or environment would have chosen.
  Exec("SET client_encoding TO 'UTF8'");
  // Not "relation already exists, skipping" on stderr at every connection.
  Exec("SET client_min_messages TO warning");
  Exec("BEGIN");
  // The lock is held until the transaction ends, so the version must be read after it. A second
  // gatherer starting at the same time waits here and then finds the version already raised.
  Exec(kSchemaLock);
  Exec("CREATE TABLE IF NOT EXISTS ionlog_schema (version integer NOT NULL)");
  // Sent directly because Exec discards the result, and the version is needed.
  Result version(PQexec(conn_.get(), "SELECT max(version) FROM ionlog_schema"));
  if (PQresultStatus(version.get()) != PGRES_TUPLES_OK) {
    throw DatabaseUnavailable(OneLine(PQerrorMessage(conn_.get())));
  }
  // max() over an empty table still returns one row, holding NULL: a new database counts as
  // version 0 and gets every step.
  const int current =
      PQgetisnull(version.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(version.get(), 0, 0));
  // An older program stops here instead of writing to a schema it does not know.
  if (current > kSchemaVersion) {
    throw DatabaseUnavailable("the database has schema version " + std::to_string(current) +
                              ", newer than this program's " + std::to_string(kSchemaVersion));
  }
  // From version 2 this runs kUpgrades[2] and kUpgrades[3], ending at 4. A change to the schema is
  // therefore a new step at the end with kSchemaVersion raised; editing an old step would not
  // reach databases already past it.
  for (int step = current; step < kSchemaVersion; ++step) Exec(kUpgrades[step]);
  if (current < kSchemaVersion) {
    // Leaves a single version row. It commits together with the steps, so a failed upgrade leaves
    // both the tables and the version as they were.
    Exec("DELETE FROM ionlog_schema");
    Exec("INSERT INTO ionlog_schema VALUES (" + std::to_string(kSchemaVersion) + ")");
  }
  Exec("COMMIT");
}

// Releasing conn_ closes the connection through ConnDeleter; a transaction still open is not
// committed.
MeasurementStore::~MeasurementStore() = default;

void MeasurementStore::Exec(const std::string& sql) {
  // PQexec accepts several statements in one string, which the upgrade steps need and PQexecParams
  // does not allow. SELECTs such as the schema lock end in PGRES_TUPLES_OK, hence the two accepted
  // states. An error of whatever class becomes DatabaseUnavailable, so statements that may refuse
  // a row's values go through ExecParams.
  Result result(PQexec(conn_.get(), sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK &&
      PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    throw DatabaseUnavailable(OneLine(PQerrorMessage(conn_.get())));
  }
}

std::vector<RefusedRow> MeasurementStore::Upsert(std::span<const RowMessage> rows) {
  // One statement may change a row once: of several messages about one row
  // only the one sent last counts (the later of equals, as one by one).
  std::vector<std::size_t> order(rows.size());
  // Indexes are sorted rather than rows: the caller's span stays untouched and a refusal can still
  // name the position in it.
  std::iota(order.begin(), order.end(), 0);
  // Brings messages about one row next to each other; being stable, it keeps equal keys in the
  // order they came, which decides between equal send times.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return Key(rows[a]) < Key(rows[b]); });
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const RowMessage& row = rows[order[i]];
    if (!kept.empty() && Key(rows[kept.back()]) == Key(row)) {
      // For three messages about one row sent at 100, 300 and 200, the first is replaced by the
      // second and the third is dropped. The >= agrees with the condition in kOnConflict, so a
      // batch ends as the same messages sent singly would.
      if (row.sent_us >= rows[kept.back()].sent_us) kept.back() = order[i];
    } else {
      kept.push_back(order[i]);
    }
  }
  std::vector<const RowMessage*> batch;
  // batch[i] and kept[i] stand for the same message, which the refusals below rely on. The
  // pointers lead into the caller's rows.
  for (const std::size_t i : kept) batch.push_back(&rows[i]);

  std::vector<RefusedRow> refused;
  Exec("BEGIN");
  Exec("SAVEPOINT batch");
  try {
    // 2500 rows go as statements of 1000, 1000 and 500. They share one savepoint, so a refusal in
    // the last also undoes the first two, and the fallback below starts again from the first row.
    // An empty batch sends no statement.
    for (std::size_t at = 0; at < batch.size(); at += kMaxStatementRows) {
      UpsertStatement(std::span(batch).subspan(at, std::min(kMaxStatementRows, batch.size() - at)));
    }
  } catch (const RowRefused&) {
    // Which row it was, one by one, so that the others are stored.
    Exec("ROLLBACK TO SAVEPOINT batch");
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // One savepoint per row, because a refused statement aborts the transaction until it is
      // rolled back to a savepoint.
      Exec("SAVEPOINT one");
      try {
        UpsertStatement(std::span(&batch[i], 1));
        Exec("RELEASE SAVEPOINT one");
      } catch (const RowRefused& e) {
        Exec("ROLLBACK TO SAVEPOINT one");
        // kept turns the position in the reduced batch back into the caller's index. If messages 0
        // and 1 are about one row and 1 was kept, a refusal of batch[0] is reported as index 1.
        refused.push_back({kept[i], e.what()});
      }
    }
  }
  // Each bench's meter, from its row sent last.
  std::map<std::string, const RowMessage*> meters;
  for (const RowMessage* row : batch) {
    // A reference to the map's entry, which starts as null, so the assignment below updates the
    // map itself. Send times are compared because batch is in key order, not in the order of
    // sending.
    const RowMessage*& last = meters[row->bench];
    if (last == nullptr || row->sent_us >= last->sent_us) last = row;
  }
  for (const auto& [bench, row] : meters) {
    // Creates the bench's entry if no status has arrived yet, with online left NULL; an unchanged
    // meter writes nothing.
    ExecParams(kUpsertMeter, {bench, std::to_string(row->meter_serial)});
  }
  Exec("COMMIT");
  return refused;
}

// Statuses go one statement at a time because each is judged against what the one before left in
// benches. Online at 10:00 and again at 10:05 keeps since at 10:00 and moves heard_at to 10:05; a
// last will bearing 10:00 then sets since to the greater of the two, 10:05.
std::vector<RefusedRow> MeasurementStore::UpsertStatuses(std::span<const BenchStatus> statuses) {
  const auto optional_integer = [](const std::optional<std::int64_t>& value) {
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
  };
  std::vector<RefusedRow> refused;
  Exec("BEGIN");
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const BenchStatus& status = statuses[i];
    // Confines a refusal to this status; those already applied stay in the transaction.
    Exec("SAVEPOINT one");
    try {
      ExecParams(kUpsertStatus,
                 {status.bench, status.online ? "true" : "false", status.time, status.data_file,
                  status.data_file_name, optional_integer(status.last_record),
                  optional_integer(status.last_n)});
      Exec("RELEASE SAVEPOINT one");
    } catch (const RowRefused& e) {
      Exec("ROLLBACK TO SAVEPOINT one");
      // Nothing is reordered or merged here, so i is already the caller's index.
      refused.push_back({i, e.what()});
    }
  }
  Exec("COMMIT");
  return refused;
}

// Needs at least one row, since VALUES with no tuple is not valid SQL, and at most
// kMaxStatementRows to stay within libpq's parameter limit. No two rows may share a key; Upsert
// sees to all of this before calling.
void MeasurementStore::UpsertStatement(std::span<const RowMessage* const> rows) {
  const auto optional_number = [](const std::optional<double>& value) {
    return value ? std::optional<std::string>(NumberText(*value)) : std::nullopt;
  };
  std::vector<std::optional<std::string>> values;
  values.reserve(rows.size() * kParameterTypes.size());
  for (const RowMessage* row : rows) {
    // The order must match kInsert's columns and kParameterTypes; a field added to one has to be
    // added to all three at the same place. An absent optional is passed on as NULL.
    values.insert(values.end(), {
                                    row->bench,
                                    std::to_string(row->meter_serial),
                                    row->data_file,
                                    std::to_string(row->record),
                                    std::to_string(row->n),
                                    row->data_file_name,
                                    row->instrument_time,
                                    row->pc_time,
                                    std::to_string(row->chan),
                                    std::to_string(row->mode),
                                    row->ion,
                                    optional_number(row->value),
                                    row->value_text,
                                    row->unit,
                                    optional_number(row->temperature),
                                    row->note,
                                    row->source,
                                    row->deleted ? "true" : "false",
                                    std::to_string(row->sent_us),
                                });
  }
  // The temporary SQL string lives until the call returns, so its pointer stays valid throughout.
  ExecParams(UpsertSql(rows.size()).c_str(), values);
}

QueryRows MeasurementStore::ExecParams(const char* sql,
                                       const std::vector<std::optional<std::string>>& values) {
  std::vector<const char*> parameters(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A null pointer is how libpq takes SQL NULL; an empty string stays an empty string. The
    // pointers lead into values, which must stay unchanged until the statement has run.
    parameters[i] = values[i] ? values[i]->c_str() : nullptr;
  }
  // The null arguments leave types to the server and lengths to the terminating zeros; the final 0
  // asks for results as text, which is what RowsOf copies.
  Result result(PQexecParams(conn_.get(), sql, static_cast<int>(parameters.size()), nullptr,
                             parameters.data(), nullptr, nullptr, 0));
  // Statements without RETURNING end here with no rows; InsertJournal's insert and its chain query
  // take the next way out.
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return {};
  if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) return RowsOf(result.get());
  // Null when the error did not come from the server, as when the connection is lost; that case
  // ends as DatabaseUnavailable.
  const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
  const std::string message = OneLine(PQerrorMessage(conn_.get()));
  // Classes 22 (data exception) and 23 (integrity): this row, not the database.
  if (PQstatus(conn_.get()) == CONNECTION_OK && state != nullptr &&
      (std::string_view(state).starts_with("22") || std::string_view(state).starts_with("23"))) {
    // Inside a transaction the caller must roll back to a savepoint before its next statement. A
    // time the server cannot parse (22007) ends here, for example.
    throw RowRefused(message);
  }
  // Other failures, such as a deadlock (40P01), say nothing against the row's values, so the work
  // may succeed when tried again.
  throw DatabaseUnavailable(message);
}

}  // namespace ionlog
