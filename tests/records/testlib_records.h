// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the lab records' tests: a journaled data file with a little
// history, the journal's lines, and tampering with a data file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/journal.h"

namespace ionlog::test {

// A data file at path made with its journal: rows sample rows polled (sample
// "S-1"), the remark of row 2 changed to "checked" and row 3 deleted, both
// for a reason when rows reach 3; then closed.
void MakeJournaledFile(const std::string& path, int rows);

std::vector<std::string> JournalLines(const std::string& data_file);
void WriteJournalLines(const std::string& data_file, const std::vector<std::string>& lines);
// The entries as JournalReader reads them (in the full form's names).
std::vector<JournalDetails> JournalEntries(const std::string& data_file);

// Replaces text into field of record (from 1) in the data file's bytes,
// padded with blanks to the field's width.
void PutFieldInFile(const std::string& path, std::int64_t record, const std::string& field,
                    const std::string& text);
// Sets the deletion flag byte of record.
void PutFlagInFile(const std::string& path, std::int64_t record, char flag);
// Adds a copy of the last record at the end, or drops the last record,
// counting it in the header, as another program would.
void AppendCopyOfLastRecord(const std::string& path);
void DropLastRecord(const std::string& path);

}  // namespace ionlog::test
