// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window on a 1,000,000-row data file against its speed goals, in the
// GUI thread's CPU time: the first picture after opening it within 0.5 s, a
// zoom or pan step within one frame (16 ms), a polled row drawn within 10 ms,
// the readout under the pointer within 5 ms per mouse move; and `ionlog-cli
// stats` over the file within twice the time `ionlog-cli dump` takes for it.
// Wall-clock times are printed too (the machine may be shared).
//
//   ionlog-bench-plot-window
#include <qcustomplot.h>
#include <time.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plot_bench_file.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Cost {
  double wall_ms = 0;
  double cpu_ms = 0;
};

Cost CostOf(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  const double cpu = ThreadCpuMs();
  work();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
          ThreadCpuMs() - cpu};
}

Cost Median(std::vector<Cost> costs) {
  const auto middle = costs.begin() + costs.size() / 2;
  std::nth_element(costs.begin(), middle, costs.end(),
                   [](const Cost& a, const Cost& b) { return a.cpu_ms < b.cpu_ms; });
  return *middle;
}

// The plot's picture put on a screen (here an image).
void Show(PlotWindow& window) {
  QImage image(window.Plot().size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  window.Plot().render(&painter);
}

// The plot drawn anew, as after a wheel or drag step, and shown.
void Paint(PlotWindow& window) {
  window.Plot().replot(QCustomPlot::rpImmediateRefresh);
  Show(window);
}

// The least wall time of a few runs of a shell command.
double CommandMs(const std::string& command) {
  double best = 1e18;
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

void Bench(const std::string& cli) {
  constexpr int kRows = 1'000'000;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "ionlog_bench_plot_window";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "TREND.DBF").string();
  MakeTrendFile(path, kRows);

  MeasurementTable table;
  table.Open(path);  // as the main window holds it, its rows counted by the grid
  table.LiveCount();
  PlotWindow* window = nullptr;
  const Cost first = CostOf([&] {
    window = new PlotWindow(table);
    window->resize(1200, 700);
    window->show();
    Paint(*window);
  });
  std::printf(
      "%d rows: plot window opened to its first picture %.0f ms (CPU %.0f ms); goal CPU 500 ms\n",
      kRows, first.wall_ms, first.cpu_ms);

  // Zoom in and out around the middle, then pan: each step as a wheel or a drag
  // sets the time axis and the plot is drawn.
  QCPAxis& x = *window->Plot().xAxis;
  const QCPRange all = x.range();
  std::vector<Cost> zoom, pan;
  for (int i = 0; i < 11; ++i) {
    const double half = all.size() / 2 / std::pow(1.25, i % 6);
    zoom.push_back(CostOf([&] {
      x.setRange(all.center() - half, all.center() + half);
      Paint(*window);
    }));
  }
  for (int i = 0; i < 11; ++i) {
    pan.push_back(CostOf([&] {
      x.moveRange(all.size() / 50);
      Paint(*window);
    }));
  }
  const Cost zoom_step = Median(zoom), pan_step = Median(pan);
  std::printf(
      "zoom step %.1f ms (CPU %.1f), pan step %.1f ms (CPU %.1f), median of 11; goal CPU 16 ms\n",
      zoom_step.wall_ms, zoom_step.cpu_ms, pan_step.wall_ms, pan_step.cpu_ms);

  // Polling: a row stored, the plot following it and drawn, and the row marked
  // as the grid's cursor moves to it.
  window->ResetView();
  MeasurementRecord record;
  record.chan = 2;
  record.unit = "pX";
  record.value = "3.90 ";
  record.t = "21.00 °C";
  record.dev_date = record.date = "10.02.24";
  std::vector<Cost> rows;
  int replotted = 0;
  QObject::connect(&window->Plot(), &QCustomPlot::afterReplot, [&replotted] { ++replotted; });
  for (int i = 0; i < 11; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "12:00:%02d", i * 3);
    record.dev_time = record.time = time;
    AppendMeasurement(table, record);
    const int replots = replotted;
    rows.push_back(CostOf([&] {
      window->Sync();
      const std::int64_t last = table.LiveCount() - 1;
      window->SetSelectedRows({{last, last}});
      QCoreApplication::processEvents();  // the plot is drawn on the event loop's next turn
      Show(*window);
    }));
    if (replotted == replots) std::fprintf(stderr, "the polled row was not drawn\n");
  }
  const Cost row = Median(rows);
  std::printf("a polled row drawn %.1f ms (CPU %.1f), median of 11; goal CPU 10 ms\n", row.wall_ms,
              row.cpu_ms);

  // The pointer moved across the whole range: the nearest point found and its
  // value and time shown.
  window->ResetView();
  Paint(*window);
  QCustomPlot& plot = window->Plot();
  const QRect area = plot.axisRect()->rect();
  std::vector<Cost> moves;
  int found = 0;
  for (int i = 0; i < 41; ++i) {
    const QPointF at(area.left() + area.width() * (i + 0.5) / 41, area.center().y());
    QMouseEvent move(QEvent::MouseMove, at, plot.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    moves.push_back(CostOf([&] { QCoreApplication::sendEvent(&plot, &move); }));
    found += !window->ReadoutText().isEmpty();
  }
  const Cost readout = Median(moves);
  std::printf(
      "readout per mouse move %.2f ms (CPU %.2f), median of 41, %d with a point; goal CPU 5 ms\n",
      readout.wall_ms, readout.cpu_ms, found);
  delete window;
  table.Close();

  const std::string quoted = "'" + cli + "' ", file = " '" + path + "' >/dev/null";
  const double stats_ms = CommandMs(quoted + "stats" + file);
  const double dump_ms = CommandMs(quoted + "dump" + file);
  std::printf("ionlog-cli stats %.0f ms, dump %.0f ms (least of 3): ratio %.2f; goal 2\n", stats_ms,
              dump_ms, stats_ms / dump_ms);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ionlog

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ionlog::Bench(IONLOG_CLI);
  return 0;
}
