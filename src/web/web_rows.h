// SPDX-License-Identifier: GPL-3.0-or-later
// The central store's rows read as the window's exports read a data file's
// rows: the database hands each row's field texts, and NumericRowReader makes
// the cells, so that the page's table, the CSV and the workbook of a range
// hold the very same cells.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/numeric_table.h"
#include "web/lab_database.h"
#include "web/web_text.h"

namespace ionlog {

// The select list every row query starts with: the field texts in
// NumericFieldTexts' order, then whether the row is deleted ("t" or "f").
extern const char kRowFieldsSql[];

struct WebRow {
  std::span<const NumericCell> cells;
  bool deleted = false;
  std::span<const std::string_view> rest;  // the query's columns after kRowFieldsSql's
};

// Streams a query whose select list starts with kRowFieldsSql, handing its rows
// to visit (valid during the call). Throws LabDatabaseError.
void ScanWebRows(LabDatabase& db, const std::string& sql, const std::vector<DbValue>& parameters,
                 const std::function<void(const WebRow&)>& visit);

// A bench's rows from one moment to another (inclusive, "YYYY-MM-DDTHH:MM[:SS]"
// of the database's time zone), in time order: all of them or only the live
// ones, at most limit of them (none: all).
void ScanBenchRows(LabDatabase& db, const std::string& bench, const std::string& from,
                   const std::string& to, bool live_only, std::optional<std::size_t> limit,
                   const std::function<void(const WebRow&)>& visit);

// The live rows of a bench's range for the exports' writers, titled in lang.
NumericRows BenchNumericRows(LabDatabase& db, const std::string& bench, const std::string& from,
                             const std::string& to, Lang lang);

}  // namespace ionlog
