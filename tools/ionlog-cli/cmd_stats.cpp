// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli stats FILE.dbf [--rows A-B]: range statistics per channel and
// unit of the live rows (those whose N lies in A..B with --rows), as the plot
// window copies them.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "trend/series.h"
#include "trend/stats.h"

namespace ionlog::cli {
namespace {

struct StatsOptions {
  std::string file;
  std::optional<RowRange> range;  // none: every live row
};

void DeclareStats(CLI::App& command, StatsOptions& options) {
  command.add_option("FILE.dbf", options.file, "the data file, only read")->required();
  AddRowRangeOption(command, "only the rows whose N lies in A..B", options.range);
}

int RunStats(const StatsOptions& options) {
  const std::optional<RowRange>& range = options.range;
  MeasurementTable table;
  table.Open(ToNarrowPath(options.file), OpenMode::kReadOnly);
  // Read as they come: nothing of a million rows is kept but the statistics.
  StatsBySeries stats;
  ReadTrendPoints(table, 0, [&range, &stats](const SeriesKey& key, const TrendPoint& point) {
    if (!range || (point.n >= range->first && point.n <= range->last)) stats.Add(key, point);
  });
  const std::string text = StatsText(stats.Result());
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw std::runtime_error("cannot write to standard output");
  }
  return 0;
}

const CliRegistrar kStats(MakeCliCommand("stats",
                                         "range statistics per channel and unit of the live rows "
                                         "(with --rows: those whose N lies in A..B), TAB-separated",
                                         DeclareStats, RunStats));

}  // namespace
}  // namespace ionlog::cli
