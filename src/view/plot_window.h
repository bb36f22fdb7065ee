// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window: the series of the current data file over time, one value
// axis per unit and the temperature on the right, following new rows; zoom and
// pan on the time axis, a chooser of the series shown, the picture saved as
// PNG, PDF or SVG, the rows selected in the grid highlighted, and the range
// statistics of those rows or of a time span dragged out with Shift.
#pragma once

#include <QSharedPointer>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "trend/decimate.h"
#include "trend/outages.h"
#include "trend/series.h"
#include "trend/stats.h"

class QCPAbstractItem;
class QCPAxis;
class QCPAxisTickerDateTime;
class QCPRange;
class QCPGraph;
class QCPItemRect;
class QCustomPlot;
class QLabel;
class QListWidget;
class QTableWidget;

namespace ionlog {

class MeasurementTable;

class PlotWindow : public QWidget {
  Q_OBJECT

 public:
  // A top-level window of its own that reads `table` (which outlives it).
  static constexpr QSize kPictureSize{1600, 1000};

  explicit PlotWindow(const MeasurementTable& table, QWidget* parent = nullptr);
  ~PlotWindow() override;

  // Brings the plot up to the table: rows appended since the last call are
  // read on, any other change (another file, deleted rows) reads it anew.
  void Sync();
  // Reads the table anew (another file, or the same one opened again).
  void Reload();
  // Live rows (from 0) selected in the grid, as first-last ranges: their points
  // are marked and, when more than one row is selected, their statistics shown.
  void SetSelectedRows(std::vector<std::pair<std::int64_t, std::int64_t>> ranges);
  // A span of TrendTime: its statistics are shown and the span is shaded.
  void SelectSpan(double from, double to);
  // The whole time range, following new rows again.
  void ResetView();
  void SetSeriesShown(std::size_t series, bool shown);
  // In the format of the name's extension (see picture_format.h), PNG for any
  // other, of the size in pixels, titled with the file's name and the time
  // shown. Throws std::runtime_error on failure.
  void SavePicture(const QString& path, QSize size = kPictureSize);
  void CopyStatistics();

  const TrendData& Data() const { return data_; }
  const std::vector<SeriesStats>& Statistics() const { return stats_; }
  QCustomPlot& Plot() { return *plot_; }
  // Points handed to the plot, highlights included.
  int DrawnPointCount() const;

  // The drawn point nearest to a pixel of the plot, within a few pixels.
  struct Readout {
    std::size_t series;
    double time;  // TrendTime
    double value;
  };
  std::optional<Readout> NearestPoint(const QPointF& pixel) const;
  // The nearest point's series, value and time, as the window shows them.
  QString ReadoutText() const;

 protected:
  // + and − zoom the time, the arrows move it, Home shows every row again.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class StatsOf { kAllRows, kGridRows, kSpan };

  // The window's parts, built in this order by the constructor.
  void BuildPlot();
  void ConnectPlot();  // the mouse and the time range
  void BuildSpanItem();
  QWidget* BuildSidePanel();
  QWidget* BuildStatistics();

  void BuildGraphs();  // one graph (and one highlight) per series, axes per unit
  // Brings the pyramids and the statistics of all rows up to the series after
  // the rows from `first_row` on were read; all of them when `anew`.
  void TakeNewPoints(std::int64_t first_row, bool anew);
  void UpdateGraphs();  // data for the visible time range, value axes fitted
  // The points of the visible time range decimated into a graph, its line
  // broken at the outages, the range of their values added to `fitted` (when
  // given) under the graph's axis.
  void Draw(QCPGraph* graph, std::span<const TrendPoint> points, const ExtremesPyramid& extremes,
            std::map<QCPAxis*, QCPRange>* fitted, std::span<const Outage> outages = {});
  // A shaded band over each outage of the series shown in the visible range.
  void MarkOutages();
  void UpdateStatistics();
  void UpdateHighlights();
  void SetTimeRange(double from, double to);
  void FullTimeRange(double& from, double& to) const;
  void SavePictureClick();
  bool RowSelected(std::int64_t row) const;
  void ShowReadout(const QPointF& pixel);
  QCPAxis* ValueAxisAt(const QPointF& pixel) const;  // a shown value axis under the pixel
  ValueDigits SeriesDigits(const SeriesKey& key) const;

  const MeasurementTable& table_;
  TrendData data_;
  // The table as last read: a grown record count with as many more live
  // rows means rows were appended.
  std::string path_;
  std::int64_t records_ = -1;
  std::int64_t live_ = -1;

  QCustomPlot* plot_ = nullptr;
  QListWidget* chooser_ = nullptr;
  QLabel* stats_title_ = nullptr;
  QTableWidget* stats_table_ = nullptr;
  QLabel* not_following_ = nullptr;
  QLabel* readout_ = nullptr;
  QSharedPointer<QCPAxisTickerDateTime> time_ticker_;
  std::set<QCPAxis*> zoomed_axes_;
  QSize picture_size_ =
      kPictureSize;  // the last size chosen  // value axes the operator zoomed: not fitted
  QCPItemRect* span_item_ = nullptr;
  std::vector<QCPGraph*> graphs_;           // per series
  std::vector<QCPGraph*> listed_;           // the graphs with a legend entry, in its order
  std::vector<QCPGraph*> highlights_;       // per series: the grid's rows
  std::vector<QCPAxis*> unit_axes_;         // left value axes after the first
  std::map<SeriesKey, bool> shown_;         // the chooser's state, kept across files
  std::vector<ExtremesPyramid> extremes_;   // per series
  std::vector<OutageFinder> outages_;       // per series
  std::vector<QCPAbstractItem*> outage_marks_;
  std::vector<StatsAccumulator> all_rows_;  // per series
  std::vector<std::vector<TrendPoint>> selected_points_;  // per series
  std::vector<ExtremesPyramid> selected_extremes_;        // per series
  std::vector<std::pair<std::int64_t, std::int64_t>> selected_rows_;
  StatsOf stats_of_ = StatsOf::kAllRows;
  double span_from_ = 0, span_to_ = 0;
  std::vector<SeriesStats> stats_;
  int columns_ = 0;        // the width in pixels the graphs' data was made for
  bool following_ = true;  // the time axis shows every row, new ones too
  bool setting_range_ = false;
};

}  // namespace ionlog
