// SPDX-License-Identifier: GPL-3.0-or-later
// Fifty simulated benches publishing at once through one throwaway mosquitto
// into one gatherer (ionlog-cli gather) and a throwaway PostgreSQL, in one run:
//  0. the peer: the same throughput run into a gatherer that sends no
//     receipts (--no-receipts), as the gatherer was before them;
//  1. throughput: every bench stores its rows as fast as it can; rows gathered
//     per second with receipts, against the peer, and until every bench has
//     its receipts for every row; beside PostgreSQL's own COPY of the same
//     rows into a table of the same shape (the database's limit);
//  2. latency at a steady 100 rows/s in all: the time from a row stored in a
//     bench's file to its row committed in PostgreSQL, p50 and p99, and to its
//     receipt at the bench.
//   central_bench [ROWS_PER_BENCH] [SECONDS_AT_100_PER_S] [GATHERERS] [CONNECTIONS]
// More than one gatherer share the subscription (--share), as a lab would
// scale out; CONNECTIONS is each gatherer's --connections (its default when absent).
#include <libpq-fe.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "central/mqtt_url.h"
#include "central/row_publisher.h"
#include "files/data_file_controller.h"
#include "gatherer.h"
#include "storage/data_files.h"
#include "support/central_servers.h"
#include "support/files.h"
#include "support/measurements.h"

namespace {

using namespace ionlog;
using namespace ionlog::test;
using SystemClock = std::chrono::system_clock;

constexpr int kBenches = 50;

struct Bench {
  std::unique_ptr<RowPublisher> publisher;
  RecordingDataFileHost host;
  MeasurementTable table;
  TableSubscription subscription;
  int stored = 0;
};

std::int64_t Count(const Postgres& db, const std::string& table) {
  try {
    return std::stoll(db.Query("SELECT count(*) FROM " + table)[0][0]);
  } catch (const std::exception&) {
    return 0;
  }
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// COPY of the gathered rows into an empty table of the same shape: the rate
// at which this PostgreSQL takes these rows at all.
double CopyRowsPerSecond(const Postgres& db) {
  const auto rows = db.Query(
      "SELECT bench, meter_serial, data_file, record, n, data_file_name, instrument_time, pc_time, "
      "chan, mode, ion, value, value_text, unit, temperature, note, source, deleted, sent_us "
      "FROM measurements");
  db.Query("CREATE TABLE copy_peer (LIKE measurements INCLUDING ALL); SELECT 1");
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += '\t';
      // Empty values are the NULLs of the query (no text column is empty here but note).
      text += row[i].empty() && i != 15 ? "\\N" : row[i];
    }
    text += '\n';
  }
  PGconn* conn = PQconnectdb(db.Conninfo().c_str());
  const auto start = std::chrono::steady_clock::now();
  PQclear(PQexec(conn,
                 "COPY copy_peer (bench, meter_serial, data_file, record, n, data_file_name, "
                 "instrument_time, pc_time, chan, mode, ion, value, value_text, unit, temperature, "
                 "note, source, deleted, sent_us) FROM STDIN"));
  PQputCopyData(conn, text.data(), static_cast<int>(text.size()));
  PQputCopyEnd(conn, nullptr);
  PGresult* result = PQgetResult(conn);
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  PQclear(result);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (!ok) std::fprintf(stderr, "COPY failed: %s\n", PQerrorMessage(conn));
  PQfinish(conn);
  return static_cast<double>(rows.size()) / seconds;
}

// The gatherers, subscribed.
std::vector<std::unique_ptr<ChildProcess>> StartGatherers(const SharedTempDir& dir,
                                                         const Mosquitto& broker,
                                                         const Postgres& db, int count,
                                                         const std::string& connections,
                                                         const std::string& name, bool receipts) {
  std::vector<std::string> options;
  if (count > 1) options.insert(options.end(), {"--share", name});
  if (!connections.empty()) options.insert(options.end(), {"--connections", connections});
  if (!receipts) options.push_back("--no-receipts");
  std::vector<std::unique_ptr<ChildProcess>> gatherers;
  for (int g = 0; g < count; ++g) {
    gatherers.push_back(
        bench::StartGatherer(dir, broker, db, name + "-" + std::to_string(g), options));
  }
  return gatherers;
}

void StopGatherers(std::vector<std::unique_ptr<ChildProcess>>& gatherers) {
  for (auto& gatherer : gatherers) {
    gatherer->Kill(SIGTERM);
    gatherer->Wait();
  }
  gatherers.clear();
}

// kBenches benches named NAME-1..., each publishing a data file of its own,
// connected and known to the gatherers (their statuses in the table).
std::vector<std::unique_ptr<Bench>> StartBenches(const SharedTempDir& dir, const Mosquitto& broker,
                                                 const Postgres& db, const std::string& name) {
  std::vector<std::unique_ptr<Bench>> benches;
  for (int b = 0; b < kBenches; ++b) {
    auto bench = std::make_unique<Bench>();
    PublisherOptions options;
    options.endpoint = ParseMqttUrl(broker.Url());
    options.bench = name + "-" + std::to_string(b + 1);
    bench->publisher = std::make_unique<RowPublisher>(std::move(options));
    RowPublisher* publisher = bench->publisher.get();
    bench->subscription =
        bench->table.Listen([publisher](const FileWrite& write) { publisher->Follow(write); });
    NewDataFile(bench->table, bench->host, dir.File(name + "-" + std::to_string(b + 1) + ".dbf"));
    benches.push_back(std::move(bench));
  }
  const std::string online =
      "SELECT count(*) FROM benches WHERE online AND bench LIKE '" + name + "-%'";
  while (std::stoll(db.Query(online)[0][0]) < kBenches) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return benches;
}

struct Throughput {
  double stored_seconds = 0;
  double gathered_seconds = 0;   // every row in PostgreSQL
  double confirmed_seconds = 0;  // every bench holds every receipt (with receipts)
};

// Every bench stores rows_per_bench rows as fast as it can.
Throughput RunThroughput(std::vector<std::unique_ptr<Bench>>& benches, const Postgres& db,
                         int rows_per_bench, bool receipts) {
  const std::int64_t before = Count(db, "measurements");
  const std::int64_t total = static_cast<std::int64_t>(kBenches) * rows_per_bench;
  Throughput result;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rows_per_bench; ++i) {
    for (auto& bench : benches) AppendMeasurement(bench->table, SampleMeasurement(++bench->stored));
  }
  result.stored_seconds = Seconds(std::chrono::steady_clock::now() - start);
  while (Count(db, "measurements") < before + total)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  result.gathered_seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (receipts) {
    for (auto& bench : benches) bench->publisher->WaitAllDelivered(std::chrono::minutes(10));
    result.confirmed_seconds = Seconds(std::chrono::steady_clock::now() - start);
  }
  return result;
}

void CloseBenches(std::vector<std::unique_ptr<Bench>>& benches) {
  for (auto& bench : benches) {
    bench->table.Close();
    bench->subscription.Stop();
  }
  benches.clear();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows_per_bench = argc > 1 ? std::atoi(argv[1]) : 400;
  const int steady_seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const int gatherer_count = argc > 3 ? std::atoi(argv[3]) : 1;
  const std::string connections = argc > 4 ? argv[4] : "";
  SharedTempDir dir;
  Mosquitto broker(dir.path());
  Postgres db(dir.path());
  const std::int64_t total = static_cast<std::int64_t>(kBenches) * rows_per_bench;

  // 0. The peer: no receipts. Its benches go before they would send their rows again.
  auto gatherers =
      StartGatherers(dir, broker, db, gatherer_count, connections, "plain", false);
  auto plain_benches = StartBenches(dir, broker, db, "plain");
  const Throughput plain = RunThroughput(plain_benches, db, rows_per_bench, false);
  CloseBenches(plain_benches);
  StopGatherers(gatherers);

  // 1. Throughput with receipts.
  gatherers = StartGatherers(dir, broker, db, gatherer_count, connections, "bench", true);
  auto benches = StartBenches(dir, broker, db, "bench");
  const Throughput receipted = RunThroughput(benches, db, rows_per_bench, true);
  const double plain_rate = static_cast<double>(total) / plain.gathered_seconds;
  const double gathered_rate = static_cast<double>(total) / receipted.gathered_seconds;
  const double confirmed_rate = static_cast<double>(total) / receipted.confirmed_seconds;
  const double copy_rate = CopyRowsPerSecond(db);
  std::printf("%d gatherer(s), --connections %s\n", gatherer_count,
              connections.empty() ? "by default" : connections.c_str());
  std::printf("%d benches, %lld rows: stored in %.2f s, all in PostgreSQL after %.2f s, all "
              "receipts at the benches after %.2f s\n",
              kBenches, static_cast<long long>(total), receipted.stored_seconds,
              receipted.gathered_seconds, receipted.confirmed_seconds);
  std::printf("no receipts  %8.0f rows/s   (the peer: all in PostgreSQL after %.2f s)\n",
              plain_rate, plain.gathered_seconds);
  std::printf("gathered     %8.0f rows/s   with receipts / without = %.2f (goal >= 0.5; >= 2000 rows/s)\n",
              gathered_rate, gathered_rate / plain_rate);
  std::printf("confirmed    %8.0f rows/s   (every receipt at its bench) / without = %.2f\n",
              confirmed_rate, confirmed_rate / plain_rate);
  std::printf("COPY peer    %8.0f rows/s   gathered/COPY = %.3f\n", copy_rate,
              gathered_rate / copy_rate);

  // 2. Latency at 100 rows/s in all: each bench stores a row every 0.5 s, in turn.
  const std::int64_t before_steady = Count(db, "measurements");
  std::map<std::pair<int, int>, SystemClock::time_point> stored_at;
  const auto interval = std::chrono::microseconds(1'000'000 / 100);
  auto next = std::chrono::steady_clock::now();
  const int steady_rows = 100 * steady_seconds;
  for (int i = 0; i < steady_rows; ++i) {
    std::this_thread::sleep_until(next);
    next += interval;
    Bench& bench = *benches[static_cast<std::size_t>(i % kBenches)];
    AppendMeasurement(bench.table, SampleMeasurement(++bench.stored));
    stored_at[{i % kBenches, bench.stored}] = SystemClock::now();
  }
  while (Count(db, "measurements") < before_steady + steady_rows) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto gathered = db.Query(
      "SELECT substr(bench, 7)::int - 1, record, "
      "(extract(epoch FROM gathered_at) * 1000000)::bigint FROM measurements WHERE bench LIKE "
      "'bench-%' AND record > " +
      std::to_string(rows_per_bench));
  std::vector<double> latencies;
  for (const auto& row : gathered) {
    const auto found = stored_at.find({std::stoi(row[0]), std::stoi(row[1])});
    if (found == stored_at.end()) continue;
    const auto committed = SystemClock::time_point(std::chrono::microseconds(std::stoll(row[2])));
    latencies.push_back(Seconds(committed - found->second));
  }
  std::sort(latencies.begin(), latencies.end());
  const auto percentile = [&](double p) {
    return latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))];
  };
  std::printf(
      "at 100 rows/s, %zu rows: file to PostgreSQL p50 %.3f s, p99 %.3f s, max %.3f s "
      "(goal p99 <= 0.5 s)\n",
      latencies.size(), percentile(0.5), percentile(0.99), latencies.back());
  CloseBenches(benches);
  StopGatherers(gatherers);
  return 0;
}
