// SPDX-License-Identifier: GPL-3.0-or-later
// Checking a data file against its journal: the chain of entries unbroken, and
// every record's bytes as the journal last left them, the deletions as
// recorded, no record the journal does not account for.
#pragma once

#include <cstdint>
#include <string>

#include "records/journal.h"

namespace ionlog {

class TableFile;

// How an entry that takes a file's rows as they are ("joined", "copied",
// "finding") names them: {"rows": records in the table, "rows_sha256": the
// SHA-256 over the RecordDigest of each record, one after another, "deleted":
// the records marked deleted as [first, last] ranges}.
JournalDetails RowsAsTheyAre(const TableFile& table);

struct JournalCheck {
  bool journal_found = false;
  bool intact = false;
  std::int64_t entries = 0;
  std::int64_t records = 0;  // in the data file
  // The first discrepancy in plain words; empty when intact.
  std::string discrepancy;
  // The only discrepancy is that records tail_first..records are in the file
  // but not in the journal (0: not so).
  std::int64_t tail_first = 0;
  // The record the first discrepancy is about (0: none, or not one record).
  std::int64_t record = 0;
};

struct CheckOptions {
  // A discrepancy the journal itself records (an entry "finding") makes the
  // file not intact; the window, which recorded it, asks only for new ones.
  bool recorded_findings_count = true;
  // Records known to be whole in a file this process is writing (see
  // OpenTableFile).
  std::int64_t known_complete = 0;
};

JournalCheck CheckJournal(const std::string& data_file, CheckOptions options = {});

// The one-line verdict of a check, for data_file as given.
std::string VerdictLine(const std::string& data_file, const JournalCheck& check);

}  // namespace ionlog
