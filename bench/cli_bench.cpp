// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli dump and export of a 200,000-row data file against GDAL's ogr2ogr
// converting the same file, in the same run: dump against "-f CSV" (goal: at
// most a tenth of its time), export against "-f XLSX" (goal: at most 0.15 of
// its time, its sync and rename included). Also the peak memory of dump and
// export at a tenth of the rows, at all of them and at a million: both stream
// in file order, so the peak must not grow with the rows.
// Usage: cli_bench [ROWS] [FOLDER]   (needs ogr2ogr: Debian's gdal-bin; a FOLDER
// given keeps the data files for the next run)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_rows.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kCli = std::string(IONLOG_BINARY_DIR) + "/tools/ionlog-cli/ionlog-cli";

void MakeDataFile(const std::string& path, int rows) {
  ionlog::CreateTableFile(path, ionlog::MeasurementFieldDefinitions(), 3)->Close();
  ionlog::MeasurementTable table;
  table.Open(path);
  for (int i = 0; i < rows; ++i) ionlog::AppendMeasurement(table, ionlog::bench::BenchRow(i));
}

struct Run {
  double seconds;      // wall time
  double cpu_seconds;  // user + system
  long peak_kb;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs argv with stdout sent to out (or inherited when empty); throws unless
// it exits with 0.
Run Measure(const std::vector<std::string>& argv, const std::string& out = "") {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
  }
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

// The best of five runs, the file being made anew before each.
Run Best(const std::vector<std::string>& argv, const std::string& made,
         const std::string& out = "") {
  Run best{1e9, 1e9, 0};
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove_all(made);
    const Run run = Measure(argv, out);
    best.seconds = std::min(best.seconds, run.seconds);
    best.cpu_seconds = std::min(best.cpu_seconds, run.cpu_seconds);
    best.peak_kb = std::max(best.peak_kb, run.peak_kb);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
  // A folder given is kept, with its data files, for the next run.
  const bool keep = argc > 2;
  const std::string folder =
      keep ? argv[2] : (std::filesystem::temp_directory_path() / "ionlog-cli-bench").string();
  std::filesystem::create_directories(folder);
  const std::string data = folder + "/data-" + std::to_string(rows) + ".dbf";
  const std::string tenth = folder + "/data-" + std::to_string(rows / 10) + ".dbf";
  constexpr int kMillion = 1000000;
  const std::string million = folder + "/data-" + std::to_string(kMillion) + ".dbf";
  for (const auto& [path, count] :
       {std::pair{data, rows}, std::pair{tenth, rows / 10}, std::pair{million, kMillion}}) {
    if (!std::filesystem::exists(path)) MakeDataFile(path, count);
  }

  const std::string text = folder + "/dump.txt";
  const std::string csv = folder + "/gdal.csv";
  const std::string xls = folder + "/out.xls";
  const std::string xlsx = folder + "/gdal.xlsx";
  const Run dump = Best({kCli, "dump", data}, text, text);
  const Run gdal_csv = Best({"/usr/bin/ogr2ogr", "-f", "CSV", csv, data}, csv);
  const Run exported = Best({kCli, "export", data, xls}, xls);
  const Run gdal_xlsx = Best({"/usr/bin/ogr2ogr", "-f", "XLSX", xlsx, data}, xlsx);
  const Run dump_tenth = Best({kCli, "dump", tenth}, text, text);
  const Run export_tenth = Best({kCli, "export", tenth, xls}, xls);
  const Run dump_million = Measure({kCli, "dump", million}, text);
  std::filesystem::remove(xls);
  const Run export_million = Measure({kCli, "export", million, xls});
  // The floor of these figures: a child's peak counts from its spawn.
  const Run idle = Measure({kCli, "--version"}, "/dev/null");

  std::printf("rows %d, data file %.1f MB (best of 5 runs each; wall time, then CPU time)\n", rows,
              std::filesystem::file_size(data) / 1e6);
  auto line = [](const char* what, const Run& run, const Run& peer, const char* goal) {
    std::printf("%-18s %7.3f s  CPU %7.3f s", what, run.seconds, run.cpu_seconds);
    if (goal != nullptr) {
      std::printf("  ratio %.3f, CPU %.3f (goal: wall <= %s)", run.seconds / peer.seconds,
                  run.cpu_seconds / peer.cpu_seconds, goal);
    }
    std::printf("\n");
  };
  line("ogr2ogr -f CSV", gdal_csv, gdal_csv, nullptr);
  line("ionlog-cli dump", dump, gdal_csv, "0.1");
  line("ogr2ogr -f XLSX", gdal_xlsx, gdal_xlsx, nullptr);
  line("ionlog-cli export", exported, gdal_xlsx, "0.15");
  for (const auto& [what, small, all, most] :
       {std::tuple{"dump", dump_tenth, dump, dump_million},
        std::tuple{"export", export_tenth, exported, export_million}}) {
    std::printf("%-6s peak memory: %ld kB at %d rows, %ld kB at %d rows, %ld kB at %d rows\n", what,
                small.peak_kb, rows / 10, all.peak_kb, rows, most.peak_kb, kMillion);
  }
  std::printf("(ionlog-cli --version: %ld kB, the floor of a peak measured from here)\n",
              idle.peak_kb);
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
