// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli history FILE.dbf [--rows A-B]: the journal of the data file as a
// person reads it, one line an entry (with --rows: the entries about records
// A..B).
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "records/history.h"
#include "storage/data_files.h"

namespace ionlog::cli {
namespace {

struct HistoryOptions {
  std::string file;
  std::optional<RowRange> range;
};

void DeclareHistory(CLI::App& command, HistoryOptions& options) {
  command.add_option("FILE.dbf", options.file, "the data file whose journal is printed")
      ->required();
  AddRowRangeOption(command, "only the entries about records A..B", options.range);
}

int RunHistory(const HistoryOptions& options) {
  const std::optional<RowRange>& range = options.range;
  const bool found = ReadHistory(ToNarrowPath(options.file), [&](const HistoryEntry& entry) {
    if (range && !IsAbout(entry, range->first, range->last)) return;
    std::printf("%s\n", HistoryLine(entry).c_str());
  });
  if (!found) throw std::runtime_error("no journal beside " + options.file);
  return 0;
}

const CliRegistrar kHistory(MakeCliCommand(
    "history",
    "print the data file's journal: local time and UTC, who, what, which record, old -> new, why",
    DeclareHistory, RunHistory));

}  // namespace
}  // namespace ionlog::cli
