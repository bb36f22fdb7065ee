// SPDX-License-Identifier: GPL-3.0-or-later
// Rows published per second by one bench: the Linux ionlog-cli publish beside
// the Windows ionlog-cli.exe publish under wine, in one run, into one
// throwaway mosquitto, the Linux gatherer and a throwaway PostgreSQL. Each
// publishes copies of two data files, ROWS and 2 x ROWS rows, every row until
// its receipt is back; the difference of the two times is the time of ROWS
// rows, so the program's start (wine's above all), its connection and its
// last wait count for neither side. Each time is the best of three rounds,
// the two sides taking turns, so that a neighbour's load hurts neither more.
//   publish_bench ROWS WINE WINDOWS_CLI    (e.g. /usr/lib/wine/wine64 ionlog-cli.exe)
// The Windows program sees the files through wine's drive Z:.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_rows.h"
#include "files/data_file_controller.h"
#include "gatherer.h"
#include "storage/data_files.h"
#include "support/central_servers.h"

namespace {

using namespace ionlog;
using namespace ionlog::test;

std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// A data file of rows BenchRows.
void MakeFile(const std::string& path, int rows) {
  RecordingDataFileHost host;
  MeasurementTable table;
  NewDataFile(table, host, path);
  for (int i = 1; i <= rows; ++i) AppendMeasurement(table, bench::BenchRow(i));
  table.Close();
}

struct Side {
  std::string name;
  std::vector<std::string> program;  // the command before "publish"
  bool windows = false;
};

// Seconds until `publish` of a copy of file ends with every row confirmed.
double PublishSeconds(const SharedTempDir& dir, const Mosquitto& broker, const Postgres& db,
                      const Side& side, const std::string& file, const std::string& bench) {
  const std::string copy = dir.File(bench + ".dbf");
  std::filesystem::copy_file(file, copy);
  std::vector<std::string> args = side.program;
  args.insert(args.end(), {"publish", "--publish", broker.Url(), "--bench", bench, "--wait", "3600",
                           side.windows ? WindowsPath(copy) : copy});
  const auto start = std::chrono::steady_clock::now();
  ChildProcess publisher(args, dir.File(bench + ".log"));
  const int status = publisher.Wait();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string held =
      db.Query("SELECT count(*) FROM measurements WHERE bench = '" + bench + "'")[0][0];
  if (status != 0) {
    std::fprintf(stderr, "%s: status %d, %s rows in the table\n%s", bench.c_str(), status,
                 held.c_str(), ReadBytes(dir.File(bench + ".log")).c_str());
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: publish_bench ROWS WINE WINDOWS_CLI\n");
    return 2;
  }
  const int rows = std::atoi(argv[1]);
  SharedTempDir dir;
  Mosquitto broker(dir.path());
  Postgres db(dir.path());
  const auto gatherer = bench::StartGatherer(dir, broker, db, "gatherer", {});
  const std::string small = dir.File("small.dbf"), large = dir.File("large.dbf");
  MakeFile(small, rows);
  MakeFile(large, 2 * rows);
  const std::vector<Side> sides = {
      {"linux", {std::string(IONLOG_BINARY_DIR) + "/tools/ionlog-cli/ionlog-cli"}, false},
      {"windows", {argv[2], argv[3]}, true}};
  constexpr int kRounds = 3;
  std::vector<double> small_seconds(sides.size(), 1e9), large_seconds(sides.size(), 1e9);
  for (int round = 1; round <= kRounds; ++round) {
    for (std::size_t s = 0; s < sides.size(); ++s) {
      const std::string bench = sides[s].name + "-" + std::to_string(round);
      small_seconds[s] = std::min(
          small_seconds[s], PublishSeconds(dir, broker, db, sides[s], small, bench + "-small"));
      large_seconds[s] = std::min(
          large_seconds[s], PublishSeconds(dir, broker, db, sides[s], large, bench + "-large"));
    }
  }
  std::vector<double> rates;
  for (std::size_t s = 0; s < sides.size(); ++s) {
    rates.push_back(rows / (large_seconds[s] - small_seconds[s]));
    std::printf("%-8s %d rows in %.2f s, %d in %.2f s: %8.0f rows/s published\n",
                sides[s].name.c_str(), rows, small_seconds[s], 2 * rows, large_seconds[s],
                rates.back());
  }
  std::printf("Linux / wine = %.2f (goal: at most 2)\n", rates[0] / rates[1]);
  return 0;
}
