// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli stats FILE.dbf [--rows A-B]: range statistics per channel and
// unit of the live rows (those whose N lies in A..B with --rows), as the plot
// window copies them.
#include <charconv>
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

int RunStats(const std::vector<std::string>& args);

const CliCommand kStats{"stats", "stats FILE.dbf [--rows A-B]",
                        "range statistics per channel and unit of the live rows (with --rows: "
                        "those whose N lies in A..B), TAB-separated",
                        &RunStats};
const CliRegistrar kStatsRegistrar(kStats);

struct RowRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "A-B" with A <= B; nothing when the text is not such a range.
std::optional<RowRange> ParseRowRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> first = Number(text.substr(0, dash));
  const std::optional<std::int64_t> last = Number(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return RowRange{*first, *last};
}

int BadCommandLine(const std::string& message) {
  std::fprintf(stderr, "ionlog-cli stats: %s\nusage: ionlog-cli %s\n", message.c_str(),
               kStats.usage.c_str());
  return 2;
}

int RunStats(const std::vector<std::string>& args) {
  CliArgs parsed;
  try {
    parsed = ParseCliArgs(args, {"rows"});
  } catch (const std::runtime_error& e) {
    return BadCommandLine(e.what());
  }
  if (parsed.help) {
    PrintUsage(kStats);
    return 0;
  }
  if (parsed.positional.size() != 1) return BadCommandLine("expected one FILE.dbf");
  std::optional<RowRange> range;
  if (parsed.options.contains("rows")) {
    range = ParseRowRange(parsed.options["rows"]);
    if (!range) return BadCommandLine("--rows takes A-B, two row numbers with A <= B");
  }

  MeasurementTable table;
  table.Open(ToNarrowPath(parsed.positional[0]), OpenMode::kReadOnly);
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

}  // namespace
}  // namespace ionlog::cli
