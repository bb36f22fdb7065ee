// SPDX-License-Identifier: GPL-3.0-or-later
// The worker against the simulated meter pacing its bytes at 9600 baud: the
// notebook download against the time its bytes need on the wire, a poll pass's
// own work beside the protocol's waits, and the CPU a parked poll worker uses.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "device/frame_trace.h"
#include "device/ion_rs_thread.h"
#include "device/link.h"
#include "device/sim/simulated_meter.h"
#include "storage/data_files.h"
#include "support/measurements.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Ten bits per byte at 9600 baud is about 1.04 ms a byte; NotebookDownload multiplies this by the
// byte count to get its wire time.
constexpr double kByteSeconds = 10.0 / 9600;  // start bit, 8 data bits, stop bit
constexpr int kNotebookPauseMs = 100;         // between the request and the first block

// Stores every row in a real data file, as the window does, and notes when.
class BenchHost : public WorkerHost {
 public:
  // Holds a reference only, so the table must outlive the host; both benchmarks declare the
  // DataFile first for that reason.
  explicit BenchHost(MeasurementTable& table) : table_(table) {}

  void LockControls() override {}
  void UnlockControls() override {}
  void ShowStatus(const std::string&) override {}
  // Runs on the worker's thread. The row is stored before the lock is taken and the time noted, so
  // last_row_ includes the cost of writing it, and a waiter that sees the new count knows the row
  // is in the table.
  void AppendMeasurement(const MeasurementRecord& record, bool) override {
    ionlog::AppendMeasurement(table_, record);
    std::lock_guard lock(mutex_);
    // pthread_self() names the worker only here, inside its own call, so the first row is used to
    // fetch the CPU clock that the main thread reads later.
    if (rows_ == 0) pthread_getcpuclockid(pthread_self(), &worker_cpu_clock_);
    ++rows_;
    last_row_ = Clock::now();
    changed_.notify_all();
  }
  void ActivityIndicator(bool) override {}
  void ShowProgress() override {}
  void ProgressStep() override {}
  void HideProgress() override {}
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowSettingsDialog(const SettingsDialogContents&, TIonRSThread&) override {}
  void RefreshSettingsDialog(const SettingsDialogContents&) override {}
  void RequestApplicationEnd() override {}
  void WorkerEnded(std::uint64_t) override {}

  // Waits for the row after the first rows rows; its time.
  Clock::time_point WaitForRow(int rows) {
    std::unique_lock lock(mutex_);
    // Testing the count, not just the signal, covers a row that came before the wait began: the
    // call then returns at once.
    changed_.wait(lock, [&] { return rows_ > rows; });
    return last_row_;
  }
  int Rows() {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  // Meaningful only after the first row; until then it returns the zero-initialised id.
  clockid_t WorkerCpuClock() {
    std::lock_guard lock(mutex_);
    return worker_cpu_clock_;
  }

 private:
  MeasurementTable& table_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int rows_ = 0;
  Clock::time_point last_row_;
  clockid_t worker_cpu_clock_{};
};

// The platform's port, adding up the time spent waiting inside it.
class TimedPort : public SerialPort {
 public:
  // The total lives with the caller, because the port is created by the worker's options while the
  // benchmark reads the sum. It must outlive the port.
  explicit TimedPort(std::atomic<std::int64_t>& waited_ns)
      : port_(MakeSerialPort()), waited_ns_(waited_ns) {}

  // Opening and configuring are passed on untimed, so any such time inside a pass would count as
  // the worker's own work.
  void Open(const std::string& name) override { port_->Open(name); }
  void Configure(int baud) override { port_->Configure(baud); }
  void Purge() override {
    Timed([&] { port_->Purge(); });
  }
  void Send(const std::uint8_t* data, std::size_t count) override {
    Timed([&] { port_->Send(data, count); });
  }
  void SendByte(std::uint8_t byte) override {
    Timed([&] { port_->SendByte(byte); });
  }
  std::uint8_t ReceiveByte(int timeout_ms) override {
    std::uint8_t byte = 0;
    Timed([&] { byte = port_->ReceiveByte(timeout_ms); });
    return byte;
  }
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) override {
    std::size_t received = 0;
    Timed([&] { received = port_->ReceiveBlock(buffer, count, timeout_ms); });
    return received;
  }
  int LastError() const override { return port_->LastError(); }
  void Pause(int ms) override {
    Timed([&] { port_->Pause(ms); });
  }

 private:
  template <typename Call>
  void Timed(Call call) {
    const auto start = Clock::now();
    call();
    // Added after the call returns, so a call that throws adds nothing. The sum is atomic because
    // the benchmark reads it from another thread than the one using the port.
    waited_ns_ +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  }

  std::unique_ptr<SerialPort> port_;
  std::atomic<std::int64_t>& waited_ns_;
};

struct DataFile {
  // The process id in the folder name keeps two runs at the same time from sharing a data file.
  DataFile()
      : folder(std::filesystem::temp_directory_path() /
               ("ionlog_worker_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
    CreateDataFile(table, (folder / "BENCH.DBF").string());
  }
  ~DataFile() {
    // The table is closed first so that its file is no longer open when the folder is deleted.
    table.Close();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  MeasurementTable table;
};

SimOptions PacedMeter(int notebook_records) {
  SimOptions options;
  options.state = DemoMeterState(notebook_records, LocalNow());
  options.wire_pacing = true;
  return options;
}

void NotebookDownload() {
  const SimOptions options = PacedMeter(512);
  SimulatedMeter meter(options);
  DataFile file;
  BenchHost host(file.table);
  std::atomic<std::int64_t> request_sent{0};
  // Set before the worker starts, so the request can't slip past unseen. Frames of other sizes are
  // ignored, and a later frame of the command size would overwrite the time, so the last one
  // counts.
  SetFrameTraceSink([&](TraceDirection direction, const std::uint8_t*, std::size_t count) {
    if (direction == TraceDirection::kSent && count == kCommandFrameSize) {
      request_sent = Clock::now().time_since_epoch().count();
    }
  });
  const auto worker = TIonRSThread::StartWorker(host, false, 9600, meter.SlavePath(),
                                                DeviceCommand::ReadNotebook, {});
  worker->WaitUntilEnded();
  const auto ended = Clock::now();
  // The sink refers to request_sent, a local, so it is removed before this function returns.
  SetFrameTraceSink({});
  // The atomic holds raw ticks of Clock, so they go back through Clock::duration to be compared
  // with the end time.
  const Seconds measured = ended - Clock::time_point(Clock::duration(request_sent.load()));
  const double wire = kNotebookBlockCount * kNotebookBlockSize * kByteSeconds;
  // With the 512 x 31 bytes named in the report, the wire takes 15872 x 10 / 9600 = 16.533 s; the
  // pause makes it 16.633 s, and the meter's reply delay comes on top.
  const double reference = wire + kNotebookPauseMs / 1000.0 + Seconds(options.reply_delay).count();
  std::printf("notebook download: %d rows, %d ACKs\n", host.Rows(), meter.AcksReceived());
  std::printf("  request to end       %8.3f s\n", measured.count());
  std::printf("  wire time of blocks  %8.3f s  (512 x 31 bytes at 9600 8N1)\n", wire);
  std::printf("  + meter's delays     %8.3f s  (reference)\n", reference);
  std::printf("  ratio                %8.4f  (goal: within 1.05)\n", measured.count() / reference);
}

void PollPasses(int passes) {
  SimulatedMeter meter(PacedMeter(0));
  DataFile file;
  BenchHost host(file.table);
  std::atomic<std::int64_t> waited_ns{0};
  WorkerOptions options;
  // Each port the worker makes adds to the same waited_ns, so the total continues if it makes more
  // than one.
  options.make_port = [&] { return std::make_unique<TimedPort>(waited_ns); };
  const auto worker = TIonRSThread::StartWorker(host, true, 9600, meter.SlavePath(),
                                                DeviceCommand::ReadMeasurement, options);
  double total_overhead = 0;
  double worst_overhead = 0;
  double total_pass = 0;
  for (int pass = 0; pass < passes; ++pass) {
    while (!worker->Parked()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both starting values are read while the worker is parked and before Resume; read later, they
    // could already include part of the pass or its row.
    const int rows = host.Rows();
    const std::int64_t waited_before = waited_ns;
    const auto resumed = Clock::now();
    worker->Resume();
    // Every fifth tick only parks the worker once more: no pass to measure.
    if ((pass + 1) % 5 == 0) continue;
    const auto stored = host.WaitForRow(rows);
    const double pass_seconds = Seconds(stored - resumed).count();
    // What is left after the port's waits: a pass of 0.500 s with 0.498 s spent in the port gives
    // 2 ms of own work.
    const double overhead = pass_seconds - (waited_ns - waited_before) / 1e9;
    total_pass += pass_seconds;
    total_overhead += overhead;
    worst_overhead = std::max(worst_overhead, overhead);
  }
  // Takes off the ticks skipped above: 25 passes leave 25 - 5 = 20 with a row, the divisor for
  // both means.
  const int measured = passes - passes / 5;
  std::printf("poll passes: %d with a row\n", measured);
  std::printf("  mean pass            %8.3f s\n", total_pass / measured);
  std::printf("  mean own work        %8.3f ms  (pass minus time waiting in the port)\n",
              1000 * total_overhead / measured);
  std::printf("  worst own work       %8.3f ms  (goal: under 5 ms)\n", 1000 * worst_overhead);

  while (!worker->Parked()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Fetched once rows have been stored, so the clock is set, and after the worker has parked
  // again, so the tail of the last pass stays out of the idle figure.
  const clockid_t cpu_clock = host.WorkerCpuClock();
  auto cpu_now = [&] {
    timespec t{};
    clock_gettime(cpu_clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  };
  // The clock belongs to the worker's thread alone, so this thread's sleep and the simulated meter
  // don't count. For example, 0.0003 s of CPU in 3 s prints as 0.01 %.
  const double cpu_before = cpu_now();
  const auto wall_before = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double cpu_parked = cpu_now() - cpu_before;
  const double wall = Seconds(Clock::now() - wall_before).count();
  std::printf("parked poll worker: %.6f s CPU in %.3f s (%.4f %%; goal ~0)\n", cpu_parked, wall,
              100 * cpu_parked / wall);
  // The worker is still alive up to here, which its CPU clock needs; it is then ended before the
  // host, table and counter it uses go out of scope.
  worker->Stop();
  worker->WaitUntilEnded();
}

}  // namespace
}  // namespace ionlog

int main() {
  ionlog::NotebookDownload();
  ionlog::PollPasses(25);
  return 0;
}
