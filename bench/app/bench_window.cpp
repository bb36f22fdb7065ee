// SPDX-License-Identifier: GPL-3.0-or-later
// How the window program answers: start-up to a shown window against a bare Qt
// window, a data file of a million rows opened, shown and scrolled against
// reading its bytes and against a Qt table held in memory, "Очистить" on that
// file against reading its bytes and the 1 s an operator waits at most, and
// the longest time the GUI thread is blocked while polling and downloading the
// notebook from the DEMO meter (paced like the real line) against the 100 ms
// an operator notices.
//
//   ionlog-bench-window [startup|bigfile|clear|responsive]...   (default: all)
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QMainWindow>
#include <QProcess>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "device/ion_rs_thread.h"
#include "device/sim/demo_port.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "support/measurements.h"
#include "view/grid_view.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop, as the program does, until done() holds (checked every
// 10 ms) or the deadline passes.
bool ProcessEventsUntil(const std::function<bool()>& done, int deadline_ms) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(deadline_ms, &loop, &QEventLoop::quit);
  check.start(10);
  if (!done()) loop.exec();
  return done();
}

void ProcessEventsFor(int ms) {
  ProcessEventsUntil([] { return false; }, ms);
}

// Options for a window that keeps its files in folder; File > Open chooses
// open_path.
MainFormOptions BenchOptions(const std::filesystem::path& folder,
                             const std::string& open_path = {}) {
  MainFormOptions options;
  if (!open_path.empty()) {
    options.prompts.open_file_name = [open_path](QWidget*, const FileDialogRequest&) {
      return QString::fromStdString(open_path);
    };
  }
  options.ini_path = (folder / "INI.ini").string();
  options.program_folder = folder.string();
  options.prompts.inform = [](QWidget*, const QString& text) {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  };
  options.prompts.show_error = options.prompts.inform;
  return options;
}

// --- start-up ---------------------------------------------------------------

// Child process: from before QApplication to the window's first paint.
int StartupChild(const char* which, char* argv0) {
  const Clock::time_point start = Clock::now();
  int argc = 1;
  char* argv[] = {argv0, nullptr};
  QApplication application(argc, argv);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ionlog_bench_su";
  std::filesystem::create_directories(folder);
  std::unique_ptr<QMainWindow> window;
  if (std::strcmp(which, "ionlog") == 0) {
    RegisterDemoPort();
    window = std::make_unique<TMainForm>(BenchOptions(folder));
  } else {
    window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new QTableView);
    window->resize(1072, 595);
  }
  window->show();
  ProcessEventsUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                     10000);
  window->repaint();
  std::printf("%.3f\n", MillisecondsSince(start));
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BenchStartup(const QString& program) {
  std::vector<double> ionlog_ms;
  std::vector<double> bare_ms;
  for (int round = 0; round < 7; ++round) {
    for (const char* which : {"bare", "ionlog"}) {
      QProcess child;
      child.start(program, {"startup-child", which});
      child.waitForFinished(30000);
      const double ms = child.readAllStandardOutput().trimmed().toDouble();
      (std::strcmp(which, "ionlog") == 0 ? ionlog_ms : bare_ms).push_back(ms);
    }
  }
  const double ionlog = Median(ionlog_ms);
  const double bare = Median(bare_ms);
  std::printf(
      "start-up to the shown window: %.1f ms (median of 7); bare Qt window with a "
      "table: %.1f ms; ratio %.2f\n",
      ionlog, bare, ionlog / bare);
}

// --- a million rows ---------------------------------------------------------

// A data file of rows records, written as bytes: one real record copied with
// its number changed, then the header's record count.
void MakeBigFile(const std::string& path, int rows) {
  {
    MeasurementTable table;
    CreateDataFile(table, path);
    AppendMeasurement(table, test::SampleMeasurement(0));
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::uint16_t header =
      static_cast<std::uint8_t>(bytes[8]) | static_cast<std::uint8_t>(bytes[9]) << 8;
  const std::uint16_t length =
      static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8;
  const std::string record = bytes.substr(header, length);
  std::string out = bytes.substr(0, header);
  out.reserve(header + std::size_t(rows) * length + 1);
  for (int n = 1; n <= rows; ++n) {
    std::string copy = record;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%5d", n % 100000);
    std::memcpy(&copy[1], digits, 5);  // N follows the deletion flag
    out += copy;
  }
  out += '\x1A';
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// The physical reference: reading every byte of the file once.
double ReadOnceMs(const std::string& path) {
  const Clock::time_point start = Clock::now();
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
  }
  return MillisecondsSince(start);
}

struct Scrolling {
  double page_ms = 0;
  double jump_ms = 0;
};

Scrolling Scroll(QTableView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  constexpr int kSteps = 300;
  Scrolling result;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kSteps; ++i) {
    bar->setValue(bar->value() + bar->pageStep());
    view.viewport()->repaint();
  }
  result.page_ms = MillisecondsSince(start) / kSteps;
  start = Clock::now();
  for (int i = 0; i < kSteps; ++i) {
    bar->setValue(static_cast<int>((i * 7919LL) % bar->maximum()));
    view.viewport()->repaint();
  }
  result.jump_ms = MillisecondsSince(start) / kSteps;
  return result;
}

void BenchBigFile() {
  constexpr int kRows = 1'000'000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ionlog_bench_big";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "BIG.DBF").string();
  MakeBigFile(path, kRows);

  const double read_ms = ReadOnceMs(path);
  Clock::time_point start;

  // The table alone: the storage layer's share of the open.
  start = Clock::now();
  {
    MeasurementTable table;
    table.Open(path);
  }
  const double table_ms = MillisecondsSince(start);

  TMainForm form(BenchOptions(folder, path));
  form.show();
  ProcessEventsFor(300);

  start = Clock::now();
  form.AOpenExecute();
  GridView& grid = form.Grid();
  grid.viewport()->repaint();
  const double open_ms = MillisecondsSince(start);
  const int shown = grid.model()->rowCount();

  // Scrolling: a page down repeatedly, then jumps across the whole file;
  // the same in a plain Qt table of the same texts held in memory.
  const Scrolling ours = Scroll(grid);
  QStandardItemModel memory(2000, grid.model()->columnCount());
  for (int row = 0; row < memory.rowCount(); ++row) {
    for (int column = 0; column < memory.columnCount(); ++column) {
      memory.setItem(row, column,
                     new QStandardItem(grid.model()->index(row, column).data().toString()));
    }
  }
  QTableView plain;
  plain.setModel(&memory);
  plain.setFont(grid.font());
  plain.resize(grid.size());
  for (int column = 0; column < memory.columnCount(); ++column) {
    plain.setColumnWidth(column, grid.columnWidth(column));
  }
  plain.verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
  plain.show();
  ProcessEventsFor(100);
  const Scrolling reference = Scroll(plain);

  std::printf(
      "%d-row file (%.0f MB): open to first rows painted %.1f ms (the table's open "
      "%.1f ms); reading its bytes once %.1f ms; ratio %.2f; rows shown %d\n",
      kRows, double(std::filesystem::file_size(path)) / 1e6, open_ms, table_ms, read_ms,
      open_ms / read_ms, shown);
  std::printf(
      "scrolling: %.2f ms per page down, %.2f ms per jump; a Qt table in memory: "
      "%.2f and %.2f ms; ratios %.2f, %.2f\n",
      ours.page_ms, ours.jump_ms, reference.page_ms, reference.jump_ms,
      ours.page_ms / reference.page_ms, ours.jump_ms / reference.jump_ms);
  form.ACloseExecute();
  std::filesystem::remove_all(folder);
}

// --- Clear on a million rows -----------------------------------------------

void BenchClear() {
  constexpr int kRows = 1'000'000;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "ionlog_bench_clear";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "BIG.DBF").string();
  MakeBigFile(path, kRows);

  const double read_ms = ReadOnceMs(path);
  Clock::time_point start;

  TMainForm form(BenchOptions(folder, path));
  form.show();
  ProcessEventsFor(300);
  form.AOpenExecute();
  GridView& grid = form.Grid();
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
  grid.viewport()->repaint();

  // From the click to the emptied grid painted.
  start = Clock::now();
  form.ClearGridClick();
  grid.viewport()->repaint();
  const double clear_ms = MillisecondsSince(start);
  const int shown = grid.model()->rowCount();
  form.ACloseExecute();

  MeasurementTable reopened;
  reopened.Open(path);
  std::printf(
      "Clear of %d rows: %.1f ms from the click to the empty grid painted; reading the "
      "file's bytes once %.1f ms, ratio %.2f; ratio to the 1 s goal %.2f; rows shown "
      "after %d, live rows on reopening %lld of %lld records\n",
      kRows, clear_ms, read_ms, clear_ms / read_ms, clear_ms / 1000, shown,
      static_cast<long long>(reopened.LiveCount()), static_cast<long long>(reopened.RecordCount()));
  reopened.Close();
  std::filesystem::remove_all(folder);
}

// --- responsiveness ---------------------------------------------------------

// CPU time of the calling thread.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Watches the GUI thread's event loop. A 5 ms timer measures the longest gap
// between two of its turns: what the operator would feel, the machine's load
// included. The dispatcher's wake-ups measure the longest stretch of work
// between two waits for events, with the CPU time the thread used in it: a
// stretch much longer than its CPU time was spent blocked or preempted.
class Watchdog {
 public:
  struct Result {
    double longest_gap_ms = 0;
    double longest_work_ms = 0;
    double longest_work_cpu_ms = 0;
  };

  Watchdog() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      result_.longest_gap_ms = std::max(
          result_.longest_gap_ms, std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
    });
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &timer_, [this] {
      awake_ = Clock::now();
      awake_cpu_ms_ = ThreadCpuMs();
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &timer_, [this] {
      if (!timer_.isActive()) return;
      const double work = MillisecondsSince(awake_);
      if (work > result_.longest_work_ms) {
        result_.longest_work_ms = work;
        result_.longest_work_cpu_ms = ThreadCpuMs() - awake_cpu_ms_;
      }
    });
  }
  void Start() {
    result_ = {};
    last_ = awake_ = Clock::now();
    awake_cpu_ms_ = ThreadCpuMs();
    timer_.start();
  }
  Result Stop() {
    timer_.stop();
    return result_;
  }

 private:
  QTimer timer_;
  Clock::time_point last_;
  Clock::time_point awake_;
  double awake_cpu_ms_ = 0;
  Result result_;
};

void BenchResponsive() {
  RegisterDemoPort();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ionlog_bench_rsp";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  MainFormOptions options = BenchOptions(folder);
  options.ports = {[] { return std::vector<std::string>{}; }};
  TMainForm form(options);
  form.show();
  ProcessEventsFor(300);
  Watchdog watchdog;

  // Polling at the shortest interval for about 14 s.
  watchdog.Start();
  form.StartButtonClick();
  ProcessEventsUntil([&] { return form.Table().IsOpen() && form.Table().LiveCount() >= 4; }, 30000);
  form.StopButtonClick();
  ProcessEventsUntil([&] { return !form.WorkersAlive(); }, 30000);
  const Watchdog::Result polling = watchdog.Stop();
  const std::int64_t polled = form.Table().LiveCount();

  // The DEMO meter's notebook of 512 blocks at 9600 baud.
  const Clock::time_point start = Clock::now();
  watchdog.Start();
  form.GetNoteButtonClick();
  ProcessEventsUntil([&] { return !form.WorkersAlive(); }, 120000);
  const Watchdog::Result notebook = watchdog.Stop();
  const double download_s = MillisecondsSince(start) / 1000;

  auto report = [](const char* what, const Watchdog::Result& result) {
    std::printf(
        "%s: longest gap between turns of the GUI loop %.1f ms (ratio to the 100 ms limit "
        "%.2f); longest stretch of work %.1f ms, of it %.1f ms on a processor\n",
        what, result.longest_gap_ms, result.longest_gap_ms / 100, result.longest_work_ms,
        result.longest_work_cpu_ms);
  };
  report(("polling, " + std::to_string(polled) + " rows").c_str(), polling);
  report(("notebook download, " + std::to_string(form.Table().LiveCount() - polled) + " rows in " +
          std::to_string(int(download_s)) + " s")
             .c_str(),
         notebook);
  form.ACloseExecute();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ionlog

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "startup-child") == 0) {
    return ionlog::StartupChild(argv[2], argv[0]);
  }
  QApplication application(argc, argv);
  std::vector<std::string> parts(argv + 1, argv + argc);
  if (parts.empty()) parts = {"startup", "bigfile", "clear", "responsive"};
  for (const std::string& part : parts) {
    if (part == "startup") ionlog::BenchStartup(QCoreApplication::applicationFilePath());
    if (part == "bigfile") ionlog::BenchBigFile();
    if (part == "clear") ionlog::BenchClear();
    if (part == "responsive") ionlog::BenchResponsive();
  }
  return 0;
}
