// SPDX-License-Identifier: GPL-3.0-or-later
// The journal table: the lines of every data file's journal as the benches
// wrote them, and the check of the chain where new lines meet the old.
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "central/central_log.h"
#include "gather/measurement_store.h"

namespace ionlog {
namespace {

// Stores journal lines and checks their hash chain. InsertJournal takes a batch through one
// transaction: each line goes in under a savepoint of its own, the lines really added are noted
// together with their successors, and kBreaks compares those with the lines before them ahead of
// the commit. RETURNING yields a row for a line that was inserted and none for one the conflict
// clause skipped, and InsertJournal relies on that difference. CentralJournalLines reads the lines
// back over a connection of its own, apart from MeasurementStore.
constexpr char kInsertLine[] = R"sql(
INSERT INTO journal (bench, data_file, seq, utc, local_time, os_user, host, event, record,
    old_value, new_value, reason, hash, prev_hash, line)
VALUES ($1, $2::uuid, $3::bigint, $4::timestamptz, $5, $6, $7, $8, $9::bigint, $10, $11, $12,
    $13, $14, $15)
ON CONFLICT (bench, data_file, seq) DO NOTHING
RETURNING seq
)sql";

// The lines among seqs whose previous hash is not the hash of the line
// before them in the table; the first line of a chain names no line.
constexpr char kBreaks[] = R"sql(
SELECT j.seq FROM journal j
LEFT JOIN journal p ON p.bench = j.bench AND p.data_file = j.data_file AND p.seq = j.seq - 1
WHERE j.bench = $1 AND j.data_file = $2::uuid AND j.seq = ANY ($3::bigint[])
  AND CASE WHEN j.seq = 1 THEN j.prev_hash <> repeat('0', 64)
           ELSE p.seq IS NOT NULL AND p.hash <> j.prev_hash END
ORDER BY j.seq
)sql";

// An empty string does not cast to timestamptz and would get the whole line refused; NULL just
// leaves utc unset.
std::optional<std::string> OrNull(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

constexpr char kLinesOf[] = R"sql(
SELECT bench, seq, line FROM journal WHERE data_file = $1::uuid ORDER BY bench, seq
)sql";

}  // namespace

std::string JournalBreakText(const JournalBreak& broken) {
  const std::string head = "the journal of data file " + broken.data_file + " of bench \"" +
                           broken.bench + "\" breaks at entry " + std::to_string(broken.seq);
  // Entry 1 has no predecessor, so the general text below would speak of an entry 0.
  if (broken.seq == 1) return head + ": the first entry names a line before it";
  return head + ": it does not follow entry " + std::to_string(broken.seq - 1) +
         " as gathered (entry " + std::to_string(broken.seq - 1) + " or " +
         std::to_string(broken.seq) + " was changed, removed or moved on the bench)";
}

QueryRows CentralJournalLines(const std::string& conninfo, const std::string& data_file) {
  // PQconnectdb returns an object even when connecting fails, and PQfinish must free that one too;
  // null means there was no memory.
  const std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(conninfo.c_str()), PQfinish);
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    throw DatabaseUnavailable(conn ? OneLine(PQerrorMessage(conn.get())) : "out of memory");
  }
  const char* const values[] = {data_file.c_str()};
  const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
      PQexecParams(conn.get(), kLinesOf, 1, nullptr, values, nullptr, nullptr, 0), PQclear);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (state != nullptr && std::string_view(state) == "42P01") return {};  // no journal table yet
    throw DatabaseUnavailable(OneLine(PQerrorMessage(conn.get())));
  }
  return RowsOf(result.get());
}

std::vector<JournalBreak> MeasurementStore::InsertJournal(std::span<const JournalMessage> lines,
                                                          std::vector<RefusedRow>& refused) {
  // The lines added, by bench and data file: each meets the line before and after it.
  std::map<std::pair<std::string, std::string>, std::set<std::int64_t>> added;
  Exec("BEGIN");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const JournalMessage& line = lines[i];
    const JournalLineFacts facts = FactsOfLine(line.line);
    // A failed statement aborts a PostgreSQL transaction; rolling back to the savepoint keeps the
    // lines inserted before it.
    Exec("SAVEPOINT one");
    try {
      const QueryRows inserted = ExecParams(
          kInsertLine,
          {line.bench, line.data_file, std::to_string(line.seq), OrNull(line.utc), line.local,
           line.user, line.host, facts.event,
           facts.record ? std::optional<std::string>(std::to_string(*facts.record)) : std::nullopt,
           facts.old_value, facts.new_value, facts.reason, facts.hash, facts.prev_hash,
           line.line});
      Exec("RELEASE SAVEPOINT one");
      if (!inserted.empty()) {
        auto& seqs = added[{line.bench, line.data_file}];
        seqs.insert(line.seq);
        seqs.insert(line.seq + 1);
      }
    } catch (const RowRefused& e) {
      Exec("ROLLBACK TO SAVEPOINT one");
      refused.push_back({i, e.what()});
    }
  }
  std::vector<JournalBreak> breaks;
  for (const auto& [key, seqs] : added) {
    std::string array = "{";
    for (const std::int64_t seq : seqs) array += (array.size() > 1 ? "," : "") + std::to_string(seq);
    array += "}";
    for (const auto& row : ExecParams(kBreaks, {key.first, key.second, array})) {
      breaks.push_back({key.first, key.second, std::stoll(row[0].value_or("0"))});
    }
  }
  // A break does not hold back the commit: the lines stay stored and the caller gets the breaks.
  Exec("COMMIT");
  return breaks;
}

}  // namespace ionlog
