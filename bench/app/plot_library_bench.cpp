// SPDX-License-Identifier: GPL-3.0-or-later
// Which plotting library draws a long series fast enough: Qt Charts against
// QCustomPlot (Debian's Qt 6 build) on the series of a 1,000,000-row data
// file, each given every point and each given the per-column lowest and
// highest values, for the first picture and for a zoom step. The ratio of the
// two libraries on the same points decides.
//
//   ionlog-bench-plot-library
#include <qcustomplot.h>
#include <time.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "plot_bench_file.h"
#include "storage/measurement_table.h"
#include "trend/decimate.h"
#include "trend/series.h"

namespace ionlog {
namespace {

constexpr int kWidth = 1000, kHeight = 600;

// CPU time of the calling thread: the machine may be shared, and waiting for a
// core is not the library's cost.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double MillisecondsOf(const std::function<void()>& work) {
  const double start = ThreadCpuMs();
  work();
  return ThreadCpuMs() - start;
}

struct Figures {
  double first_ms = 0;  // data handed over and the first picture drawn
  double zoom_ms = 0;   // the view halved and drawn again
};

// The points each library is given: every point, or the per-column extremes.
using PointSource = std::function<std::vector<PlotPoint>(double from, double to)>;

// The first picture, then the median of zoom steps in and out.
Figures Measure(const std::function<void(double, double)>& draw, double from, double to) {
  Figures figures;
  figures.first_ms = MillisecondsOf([&] { draw(from, to); });
  std::vector<double> steps;
  for (int i = 0; i < 9; ++i) {
    const double span = (to - from) / (i % 2 == 0 ? 2 : 1.5);
    steps.push_back(MillisecondsOf([&] { draw(from, from + span); }));
  }
  std::nth_element(steps.begin(), steps.begin() + 4, steps.end());
  figures.zoom_ms = steps[4];
  return figures;
}

Figures QtCharts(const PointSource& source, double from, double to) {
  auto* chart = new QChart;  // the view owns it
  chart->legend()->hide();
  auto* series = new QLineSeries;
  chart->addSeries(series);
  chart->createDefaultAxes();
  QChartView view(chart);
  view.resize(kWidth, kHeight);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const auto draw = [&](double a, double b) {
    QList<QPointF> points;
    for (const PlotPoint& p : source(a, b)) points.append({p.time, p.value});
    series->replace(points);
    chart->axes(Qt::Horizontal).first()->setRange(a, b);
    chart->axes(Qt::Vertical).first()->setRange(2.5, 4.5);
    // The chart lays its series out from posted events: let it, or the
    // picture would show the old points.
    QCoreApplication::processEvents();
    QPainter painter(&image);
    view.render(&painter);
  };
  return Measure(draw, from, to);
}

Figures CustomPlot(const PointSource& source, double from, double to) {
  QCustomPlot plot;
  plot.resize(kWidth, kHeight);
  QCPGraph* graph = plot.addGraph();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const auto draw = [&](double a, double b) {
    QVector<double> keys, values;
    for (const PlotPoint& p : source(a, b)) {
      keys.append(p.time);
      values.append(p.value);
    }
    graph->setData(keys, values, true);
    plot.xAxis->setRange(a, b);
    plot.yAxis->setRange(2.5, 4.5);
    plot.replot(QCustomPlot::rpImmediateRefresh);
    QCoreApplication::processEvents();
    QPainter painter(&image);
    plot.render(&painter);
  };
  return Measure(draw, from, to);
}

void Bench() {
  constexpr int kRows = 1'000'000;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "ionlog_bench_plot_library";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "TREND.DBF").string();
  MakeTrendFile(path, kRows);
  MeasurementTable table;
  table.Open(path, OpenMode::kReadOnly);
  TrendData data;
  const double read_ms = MillisecondsOf([&] { data.ReadRows(table); });
  const std::vector<TrendPoint>& points = data.Series().at(0).points;
  const double from = double(points.front().time), to = double(points.back().time);

  const PointSource every = [&points](double, double) {
    std::vector<PlotPoint> all;
    all.reserve(points.size());
    for (const TrendPoint& p : points) all.push_back({double(p.time), p.value});
    return all;
  };
  ExtremesPyramid pyramid;
  pyramid.Update(points, 0);
  const PointSource extremes = [&points, &pyramid](double a, double b) {
    return DecimatePerColumn(points, pyramid, a, b, kWidth);
  };
  std::printf(
      "(thread CPU times)\n%d rows read into series in %.0f ms; %zu points in the value series\n",
      kRows, read_ms, points.size());
  for (const auto& [name, source] :
       {std::pair{"every point", every}, {"per-column extremes", extremes}}) {
    const Figures charts = QtCharts(source, from, to);
    const Figures custom = CustomPlot(source, from, to);
    std::printf(
        "%s: first picture Qt Charts %.1f ms, QCustomPlot %.1f ms (ratio %.2f); zoom step %.1f "
        "and %.1f ms (ratio %.2f)\n",
        name, charts.first_ms, custom.first_ms, charts.first_ms / custom.first_ms, charts.zoom_ms,
        custom.zoom_ms, charts.zoom_ms / custom.zoom_ms);
  }
  table.Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ionlog

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ionlog::Bench();
  return 0;
}
