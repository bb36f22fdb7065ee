// SPDX-License-Identifier: GPL-3.0-or-later
// The web view (ionlog-cli serve's server, in this process) over a throwaway
// PostgreSQL, in one run:
//  1. a bench page over one bench of 1,000,000 rows (one every 3 s, some 35
//     days): the page's first response and its plot's data, for the last
//     8 hours and for the whole of it; goal ≤ 0.5 s;
//  2. the benches page with 200 benches; goal ≤ 0.2 s;
//  3. 20 browsers refreshing the benches every 5 s: the server's CPU time per
//     refresh, as a share of one core; goal ≤ 10 %;
//  4. the downloads of all the big bench's rows (CSV, .xlsx): their time, and
//     how much this process grew meanwhile beside the CSV's size (streamed,
//     it stays far below).
// Each beside the same queries' time in PostgreSQL alone (EXPLAIN ANALYZE's
// execution time), the floor the server stands on.
//   web_bench [ROWS] [--hold]
// --hold: then go on serving, telling "holding URL", until stdin closes (for
// web_page_bench.py, which times the pages in a browser).
#include <httplib.h>
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "gather/measurement_store.h"
#include "support/central_servers.h"
#include "web/web_server.h"

namespace {

using namespace ionlog;
using namespace ionlog::test;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs statements that return no rows; exits when one fails.
void Exec(const Postgres& db, const std::string& sql) {
  PGconn* conn = PQconnectdb(db.Conninfo().c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  if (PQresultStatus(result) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(conn));
    std::exit(1);
  }
  PQclear(result);
  PQfinish(conn);
}

struct Timing {
  double first = 0;
  double median = 0;
  std::size_t bytes = 0;
};

Timing Time(httplib::Client& client, const std::string& path, int repeats = 7) {
  std::vector<double> times;
  Timing timing;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    const auto response = client.Get(path);
    times.push_back(Seconds(Clock::now() - start));
    if (!response || response->status != 200) {
      std::fprintf(stderr, "GET %s failed: %s\n", path.c_str(),
                   response ? std::to_string(response->status).c_str()
                            : httplib::to_string(response.error()).c_str());
      std::exit(1);
    }
    timing.bytes = response->body.size();
  }
  timing.first = times.front();
  std::sort(times.begin(), times.end());
  timing.median = times[times.size() / 2];
  return timing;
}

// The peak resident size of this process so far, in MB.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// A download's time and size, its bytes counted and dropped as they come.
void ReportDownload(httplib::Client& client, const char* what, const std::string& path) {
  const double peak_before = PeakMegabytes();
  std::size_t bytes = 0;
  const auto start = Clock::now();
  const auto response = client.Get(path, [&bytes](const char*, std::size_t length) {
    bytes += length;
    return true;
  });
  const double seconds = Seconds(Clock::now() - start);
  if (!response || response->status != 200) {
    std::fprintf(stderr, "GET %s failed\n", path.c_str());
    std::exit(1);
  }
  std::printf("%-44s %6.2f s  %6.1f MB  peak memory grew %.1f MB\n", what, seconds,
              static_cast<double>(bytes) / 1e6, PeakMegabytes() - peak_before);
}

void Report(const char* what, const Timing& timing, double goal) {
  std::printf("%-44s first %6.3f s  median %6.3f s  %8zu bytes  goal %.1f s: %s (%.0f%% of it)\n",
              what, timing.first, timing.median, timing.bytes, goal,
              timing.first <= goal ? "met" : "MISSED", 100 * timing.first / goal);
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 1'000'000;
  bool hold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hold") == 0) {
      hold = true;
    } else {
      rows = std::atol(argv[i]);
    }
  }
  SharedTempDir dir;
  Postgres db(dir.path());
  { MeasurementStore schema(db.Conninfo()); }
  const auto fill_start = Clock::now();
  // One bench with ROWS rows, one every 3 s up to now; 199 more with 100 each.
  Exec(db,
      "INSERT INTO measurements (bench, meter_serial, data_file, record, n, data_file_name, "
      "instrument_time, pc_time, chan, mode, ion, value, value_text, unit, temperature, note, "
      "source, deleted, sent_us) SELECT 'big', 12345, '00000000-0000-4000-8000-000000000001', i, "
      "i % 100000, 'big.dbf', t, t, 1, 1, 'H⁺', 7 + sin(i / 500.0), to_char(7 + sin(i / 500.0), "
      "'FM990.00'), 'pH', 22.5, CASE WHEN i % 1000 = 0 THEN 'проба ' || i ELSE '' END, 'poll', "
      "false, i FROM (SELECT i, now() - ((" + std::to_string(rows) +
      " - i) * interval '3 seconds') AS t FROM generate_series(1, " + std::to_string(rows) +
      ") i) s");
  Exec(db,
      "INSERT INTO measurements (bench, meter_serial, data_file, record, n, data_file_name, "
      "instrument_time, pc_time, chan, mode, ion, value, value_text, unit, temperature, note, "
      "source, deleted, sent_us) SELECT 'bench-' || b, b, "
      "('00000000-0000-4000-8000-' || lpad(b::text, 12, '0'))::uuid, i, i, 'b.dbf', t, t, 1, 1, "
      "'H⁺', 7, '7.00', 'pH', 22.5, '', 'poll', false, i FROM generate_series(1, 199) b, "
      "LATERAL (SELECT i, now() - ((100 - i) * interval '60 seconds') AS t "
      "FROM generate_series(1, 100) i) s");
  Exec(db,
      "INSERT INTO benches (bench, online, since, heard_at, data_file_name, last_record, "
      "last_n, meter_serial) SELECT DISTINCT ON (bench) bench, bench <> 'bench-7', "
      "now() - interval '1 day', now(), data_file_name, 100, 100, meter_serial "
      "FROM measurements ORDER BY bench");
  Exec(db, "VACUUM ANALYZE measurements");
  Exec(db, "VACUUM ANALYZE benches");
  std::printf("filled %ld + 19900 rows, 200 benches in %.1f s\n", rows,
              Seconds(Clock::now() - fill_start));

  WebServerOptions options;
  options.conninfo = db.Conninfo();
  options.port = FreePort();
  options.log = [](const std::string& text) { std::fprintf(stderr, "serve: %s\n", text.c_str()); };
  std::atomic<bool> stop{false};
  std::thread server([&] { RunWebServer(options, [&] { return stop.load(); }); });
  httplib::Client client("127.0.0.1", options.port);
  client.set_read_timeout(600);  // a workbook of a million rows is made before it is sent
  for (int i = 0; i < 100 && !client.Get("/static/style.css"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  Report("bench page, last 8 hours (page)", Time(client, "/bench?name=big"), 0.5);
  Report("bench page, last 8 hours (plot data)", Time(client, "/api/series?name=big"), 1.0);
  Report("bench page, all 1,000,000 rows (page)", Time(client, "/bench?name=big&hours=8784"), 0.5);
  Report("bench page, all 1,000,000 rows (plot data)", Time(client, "/api/series?name=big&hours=8784"),
         1.0);
  Report("benches page, 200 benches", Time(client, "/"), 0.2);
  Report("benches refresh, 200 benches (JSON)", Time(client, "/api/benches"), 0.2);
  for (const char* query :
       {"SELECT count(*) FROM measurements WHERE bench = 'big' AND pc_time >= now() - interval '8784 hours'",
        "SELECT count(*) FROM measurements m JOIN benches b USING (bench) "
        "WHERE m.pc_time >= date_trunc('day', now())"}) {
    const auto plan = db.Query(std::string("EXPLAIN (ANALYZE, FORMAT TEXT) ") + query);
    std::printf("  database alone: %s\n    %s\n", query, plan.back()[0].c_str());
  }

  // 20 browsers, each refreshing every 5 s: 4 refreshes a second.
  constexpr int kRefreshes = 100;
  const double cpu_start = CpuSeconds();
  for (int i = 0; i < kRefreshes; ++i) client.Get("/api/benches");
  const double cpu_per_refresh = (CpuSeconds() - cpu_start) / kRefreshes;
  std::printf("benches refresh: %.2f ms of CPU each (server and this client); 20 browsers "
              "every 5 s: %.1f%% of one core (goal 10%%)\n",
              cpu_per_refresh * 1000, cpu_per_refresh * 4 * 100);
  ReportDownload(client, "download of all rows, CSV", "/csv?name=big&hours=8784");
  ReportDownload(client, "download of all rows, .xlsx", "/xlsx?name=big&hours=8784");
  if (hold) {
    std::printf("holding http://127.0.0.1:%d/\n", options.port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  }
  stop = true;
  server.join();
  return 0;
}
