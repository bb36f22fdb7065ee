// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/web_rows.h"

#include <optional>

namespace ionlog {

// The times as the data file writes them (dd.mm.yy, hh:nn:ss), in the
// database's time zone; the texts without a data file's trailing blanks.
const char kRowFieldsSql[] = R"sql(
n::text, meter_serial::text, mode::text, chan::text, rtrim(ion, ' '), rtrim(value_text, ' '),
rtrim(unit, ' '), temperature::text, to_char(instrument_time, 'DD.MM.YY'),
to_char(instrument_time, 'HH24:MI:SS'), to_char(pc_time, 'DD.MM.YY'),
to_char(pc_time, 'HH24:MI:SS'), rtrim(note, ' '), deleted::text
)sql";

namespace {

// The numeric fields plus the deleted flag; a query's own further columns start at this index.
constexpr std::size_t kRowFieldColumns = kNumericFieldCount + 1;

// The text is put together once, on first use. A limit bound as NULL means no limit to PostgreSQL.
// Rows without a pc_time fail the comparisons and drop out, and data_file and record settle the
// order of rows with equal times.
const std::string& BenchRowsSql() {
  static const std::string sql = std::string("SELECT ") + kRowFieldsSql + R"sql(
FROM measurements
WHERE bench = $1 AND pc_time >= $2::timestamp::timestamptz AND pc_time <= $3::timestamp::timestamptz
  AND NOT ($4::boolean AND deleted)
ORDER BY pc_time, data_file, record
LIMIT $5::bigint
)sql";
  return sql;
}

}  // namespace

void ScanWebRows(LabDatabase& db, const std::string& sql, const std::vector<DbValue>& parameters,
                 const std::function<void(const WebRow&)>& visit) {
  NumericRowReader reader;
  db.Stream(sql, parameters, [&](std::span<const std::string_view> texts) {
    const auto fields = texts.first<kNumericFieldCount>();
    // The flag arrives as "true" or "false" because kRowFieldsSql casts it to text; an uncast
    // boolean would arrive as "t" or "f".
    visit({reader.Read(fields), texts[kNumericFieldCount] == "true",
           texts.subspan(kRowFieldColumns)});
  });
}

void ScanBenchRows(LabDatabase& db, const std::string& bench, const std::string& from,
                   const std::string& to, bool live_only, std::optional<std::size_t> limit,
                   const std::function<void(const WebRow&)>& visit) {
  ScanWebRows(db, BenchRowsSql(),
              {bench, from, to, live_only ? "true" : "false",
               limit ? DbValue(std::to_string(*limit)) : DbValue()},
              visit);
}

NumericRows BenchNumericRows(LabDatabase& db, const std::string& bench, const std::string& from,
                             const std::string& to, Lang lang) {
  // Nothing is queried yet: the returned function runs the scan when a writer calls it. It copies
  // bench and the times but holds db by reference, so db must outlive the rows.
  return {RowTitles(lang), [&db, bench, from, to](const NumericRowVisitor& visit) {
            ScanBenchRows(db, bench, from, to, true, std::nullopt,
                          [&visit](const WebRow& row) { visit(row.cells); });
          }};
}

}  // namespace ionlog
