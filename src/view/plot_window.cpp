#include "view/plot_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "storage/measurement_table.h"
#include "trend/decimate.h"
#include "view/picture_format.h"

namespace ionlog {
namespace {

// TrendTime counts from 2000-01-01 00:00:00; the time axis counts seconds from
// 1970 and shows them as UTC, so the wall-clock times appear unchanged.
constexpr double kAxisOffset = 946684800;

const QColor kColors[] = {QColor(0, 90, 200),   QColor(200, 60, 20), QColor(20, 140, 60),
                          QColor(140, 40, 160), QColor(190, 140, 0), QColor(0, 150, 160),
                          QColor(110, 110, 110)};

QString SeriesName(const SeriesKey& key) {
  return QString("Channel %1, %2").arg(key.chan).arg(QString::fromStdString(key.unit));
}

QString TimeText(TrendTime time) { return QString::fromStdString(FormatTrendTime(time)); }

// The statistics of points of a series, when there are any.
void AddStats(const SeriesKey& key, std::span<const TrendPoint> points,
              std::vector<SeriesStats>& stats) {
  if (points.empty()) return;
  StatsAccumulator accumulator(key);
  for (const TrendPoint& point : points) accumulator.Add(point.time, point.value);
  stats.push_back(accumulator.Result());
}

}  // namespace

PlotWindow::PlotWindow(const MeasurementTable& table, QWidget* parent)
    : QWidget(parent, Qt::Window), table_(table) {
  setObjectName("PlotWindow");
  setWindowTitle("Plot");
  resize(1000, 680);

  plot_ = new QCustomPlot;
  plot_->setObjectName("Plot");
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setDateTimeFormat("dd.MM.yy\nhh:mm:ss");
  plot_->xAxis->setTicker(ticker);
  plot_->yAxis2->setVisible(false);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->setNoAntialiasingOnDrag(true);
  // Shift and drag chooses a time span instead of moving the view.
  connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
    plot_->setSelectionRectMode((event->modifiers() & Qt::ShiftModifier) ? QCP::srmCustom
                                                                         : QCP::srmNone);
  });
  connect(plot_->selectionRect(), &QCPSelectionRect::accepted, this,
          [this](const QRect& rect, QMouseEvent*) {
            SelectSpan(plot_->xAxis->pixelToCoord(rect.left()) - kAxisOffset,
                       plot_->xAxis->pixelToCoord(rect.right()) - kAxisOffset);
          });
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (setting_range_) return;
    following_ = false;  // the operator moved the view
    UpdateGraphs();
  });
  // A new width has as many new pixel columns: decimate for them before drawing.
  connect(plot_, &QCustomPlot::afterLayout, this, [this] {
    if (plot_->axisRect()->width() != columns_) UpdateGraphs();
  });
  span_item_ = new QCPItemRect(plot_);
  span_item_->setVisible(false);
  span_item_->setPen(Qt::NoPen);
  span_item_->setBrush(QColor(255, 200, 0, 60));
  span_item_->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
  span_item_->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
  span_item_->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
  span_item_->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);

  chooser_ = new QListWidget;
  chooser_->setObjectName("SeriesChooser");
  connect(chooser_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    SetSeriesShown(static_cast<std::size_t>(chooser_->row(item)),
                   item->checkState() == Qt::Checked);
  });
  auto* reset = new QPushButton("Reset view");
  reset->setObjectName("ResetViewButton");
  connect(reset, &QPushButton::clicked, this, &PlotWindow::ResetView);
  auto* save = new QPushButton("Save picture...");
  save->setObjectName("SavePictureButton");
  connect(save, &QPushButton::clicked, this, &PlotWindow::SavePictureClick);
  auto* copy = new QPushButton("Copy statistics");
  copy->setObjectName("CopyStatisticsButton");
  connect(copy, &QPushButton::clicked, this, &PlotWindow::CopyStatistics);
  auto* hint = new QLabel("Wheel: zoom. Drag: pan.\nShift+drag: statistics of a span.");
  hint->setWordWrap(true);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel("Series shown:"));
  side->addWidget(chooser_, 1);
  side->addWidget(reset);
  side->addWidget(save);
  side->addWidget(copy);
  side->addWidget(hint);

  stats_title_ = new QLabel;
  stats_table_ = new QTableWidget;
  stats_table_->setObjectName("StatisticsTable");
  stats_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  stats_table_->verticalHeader()->hide();
  stats_table_->setColumnCount(10);
  stats_table_->setHorizontalHeaderLabels(
      {"channel", "unit", "n", "min", "max", "mean", "sd", "slope_per_min", "first", "last"});
  auto* bottom = new QWidget;
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setContentsMargins(0, 0, 0, 0);
  bottom_layout->addWidget(stats_title_);
  bottom_layout->addWidget(stats_table_);

  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(plot_);
  split->addWidget(bottom);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(split, 1);
  layout->addLayout(side);

  Sync();
}

PlotWindow::~PlotWindow() = default;

void PlotWindow::Sync() {
  const bool open = table_.IsOpen();
  const std::string path = open ? table_.Path() : std::string();
  const std::int64_t records = table_.RecordCount(), live = open ? table_.LiveCount() : 0;
  if (path == path_ && records == records_ && live == live_) return;
  const std::size_t series_before = data_.Series().size();
  const std::int64_t first_row = data_.RowsRead();
  bool rebuild = true;
  if (open && path == path_ && live > live_ && live - live_ == records - records_) {
    data_.ReadRows(table_, first_row);
    rebuild = data_.Series().size() != series_before;
  } else {
    data_.Clear();
    if (open) data_.ReadRows(table_);
    selected_rows_.clear();
    stats_of_ = StatsOf::kAllRows;
    span_item_->setVisible(false);
    following_ = true;
    setWindowTitle(open ? "Plot - " + QString::fromStdString(path) : QString("Plot"));
  }
  path_ = path;
  records_ = records;
  live_ = live;
  if (rebuild) BuildGraphs();
  TakeNewPoints(first_row, rebuild);
  if (following_) {
    double from = 0, to = 0;
    FullTimeRange(from, to);
    SetTimeRange(from, to);
  }
  UpdateGraphs();
  UpdateStatistics();
  // A polled row brings this and the grid's cursor moving to it in one turn
  // of the event loop: the picture is drawn once for both. New graphs are
  // drawn (and laid out) at once.
  plot_->replot(rebuild ? QCustomPlot::rpRefreshHint : QCustomPlot::rpQueuedReplot);
}

void PlotWindow::BuildGraphs() {
  plot_->clearGraphs();
  for (QCPAxis* axis : unit_axes_) plot_->axisRect()->removeAxis(axis);
  unit_axes_.clear();
  graphs_.clear();
  highlights_.clear();
  chooser_->blockSignals(true);
  chooser_->clear();
  plot_->yAxis->setLabel(QString());
  std::map<std::string, QCPAxis*> axis_of_unit;
  bool temperature = false;
  for (std::size_t i = 0; i < data_.Series().size(); ++i) {
    const SeriesKey& key = data_.Series()[i].key;
    QCPAxis* axis = plot_->yAxis2;
    if (key.temperature) {
      temperature = true;
    } else if (auto found = axis_of_unit.find(key.unit); found != axis_of_unit.end()) {
      axis = found->second;
    } else {
      // Values of different units never share an axis.
      axis = axis_of_unit.empty() ? plot_->yAxis : plot_->axisRect()->addAxis(QCPAxis::atLeft);
      if (axis != plot_->yAxis) unit_axes_.push_back(axis);
      axis->setLabel(QString::fromStdString(key.unit));
      axis_of_unit.emplace(key.unit, axis);
    }
    const QColor color = kColors[i % std::size(kColors)];
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
    graph->setName(SeriesName(key));
    graph->setPen(QPen(color, 1, key.temperature ? Qt::DashLine : Qt::SolidLine));
    graph->setAdaptiveSampling(false);  // already one lowest and one highest per column
    QCPGraph* highlight = plot_->addGraph(plot_->xAxis, axis);
    highlight->setLineStyle(QCPGraph::lsNone);
    highlight->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, color, 6));
    highlight->removeFromLegend();
    graphs_.push_back(graph);
    highlights_.push_back(highlight);

    auto* item = new QListWidgetItem(SeriesName(key), chooser_);
    item->setForeground(color);
    const bool shown = shown_.try_emplace(key, true).first->second;
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  chooser_->blockSignals(false);
  plot_->yAxis2->setVisible(temperature);
  plot_->yAxis2->setLabel("T, °C");
  plot_->legend->setVisible(!graphs_.empty());
}

void PlotWindow::Reload() {
  path_.clear();
  records_ = live_ = -1;
  Sync();
}

void PlotWindow::TakeNewPoints(std::int64_t first_row, bool anew) {
  const std::vector<TrendSeries>& series = data_.Series();
  if (anew) {
    extremes_.assign(series.size(), {});
    all_rows_.clear();
    for (const TrendSeries& s : series) all_rows_.emplace_back(s.key);
    first_row = 0;
  }
  bool selected = anew;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const TrendSeries& s = series[i];
    const std::size_t unchanged = anew ? 0 : s.unchanged;
    extremes_[i].Update(s.points, unchanged);
    // New points only: those moved by them were counted before.
    for (std::size_t at = unchanged; at < s.points.size(); ++at) {
      const TrendPoint& point = s.points[at];
      if (point.row < first_row) continue;
      all_rows_[i].Add(point.time, point.value);
      selected = selected || RowSelected(point.row);
    }
  }
  if (selected) UpdateHighlights();
}

void PlotWindow::FullTimeRange(double& from, double& to) const {
  bool any = false;
  for (const TrendSeries& series : data_.Series()) {
    if (series.points.empty()) continue;
    const double first = double(series.points.front().time),
                 last = double(series.points.back().time);
    from = any ? std::min(from, first) : first;
    to = any ? std::max(to, last) : last;
    any = true;
  }
  if (!any) from = to = 0;
  if (to - from < 60) {  // a single moment still gets a readable axis
    from -= 30;
    to += 30;
  }
}

void PlotWindow::SetTimeRange(double from, double to) {
  setting_range_ = true;
  plot_->xAxis->setRange(from + kAxisOffset, to + kAxisOffset);
  setting_range_ = false;
}

void PlotWindow::UpdateGraphs() {
  const double from = plot_->xAxis->range().lower - kAxisOffset;
  const double to = plot_->xAxis->range().upper - kAxisOffset;
  columns_ = plot_->axisRect()->width();
  const int columns = std::max(1, columns_);
  std::map<QCPAxis*, QCPRange> fitted;
  const auto draw = [&](QCPGraph* graph, std::span<const TrendPoint> points,
                        const ExtremesPyramid& extremes) {
    QVector<QCPGraphData> drawn;
    for (const PlotPoint& p : DecimatePerColumn(points, extremes, from, to, columns)) {
      drawn.append(QCPGraphData(p.time + kAxisOffset, p.value));
      if (p.time < from || p.time > to || std::isnan(p.value)) continue;
      auto [range, fresh] = fitted.try_emplace(graph->valueAxis(), p.value, p.value);
      if (!fresh) range->second.expand(p.value);
    }
    graph->data()->set(drawn, true);
  };
  for (std::size_t i = 0; i < graphs_.size(); ++i) {
    const bool shown = shown_[data_.Series()[i].key];
    graphs_[i]->setVisible(shown);
    highlights_[i]->setVisible(shown);
    if (!shown) continue;
    draw(graphs_[i], data_.Series()[i].points, extremes_[i]);
    draw(highlights_[i], selected_points_[i], selected_extremes_[i]);
  }
  for (auto [axis, range] : fitted) {
    const double margin =
        range.size() > 0 ? range.size() * 0.05 : std::max(1e-9, std::abs(range.lower) * 0.05 + 0.5);
    axis->setRange(range.lower - margin, range.upper + margin);
  }
}

bool PlotWindow::RowSelected(std::int64_t row) const {
  const auto after =
      std::upper_bound(selected_rows_.begin(), selected_rows_.end(), row,
                       [](std::int64_t r, const std::pair<std::int64_t, std::int64_t>& range) {
                         return r < range.first;
                       });
  return after != selected_rows_.begin() && row <= std::prev(after)->second;
}

void PlotWindow::UpdateHighlights() {
  const std::vector<TrendSeries>& series = data_.Series();
  selected_points_.assign(series.size(), {});
  selected_extremes_.assign(series.size(), {});
  if (selected_rows_.empty()) return;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::vector<TrendPoint>& points = series[i].points;
    std::vector<TrendPoint>& selected = selected_points_[i];
    if (series[i].in_row_order) {
      // Each range of rows is a run of points.
      for (const auto& [first, last] : selected_rows_) {
        auto at =
            std::lower_bound(points.begin(), points.end(), first,
                             [](const TrendPoint& p, std::int64_t row) { return p.row < row; });
        for (; at != points.end() && at->row <= last; ++at) selected.push_back(*at);
      }
    } else {
      for (const TrendPoint& point : points) {
        if (RowSelected(point.row)) selected.push_back(point);
      }
    }
    selected_extremes_[i].Update(selected, 0);
  }
}

void PlotWindow::SetSelectedRows(std::vector<std::pair<std::int64_t, std::int64_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  selected_rows_.clear();
  for (const auto& range : ranges) {  // overlapping ranges merged, for RowSelected
    if (!selected_rows_.empty() && range.first <= selected_rows_.back().second + 1) {
      selected_rows_.back().second = std::max(selected_rows_.back().second, range.second);
    } else {
      selected_rows_.push_back(range);
    }
  }
  // One row is where the grid's cursor stands (it follows each polled row),
  // not a range the operator chose: it is marked, the statistics stay whole.
  const bool one_row =
      selected_rows_.size() == 1 && selected_rows_[0].first == selected_rows_[0].second;
  const StatsOf before = stats_of_;
  stats_of_ = selected_rows_.empty() || one_row ? StatsOf::kAllRows : StatsOf::kGridRows;
  span_item_->setVisible(false);
  UpdateHighlights();
  UpdateGraphs();
  // The statistics of all rows are kept up to date by Sync.
  if (before != StatsOf::kAllRows || stats_of_ != StatsOf::kAllRows) UpdateStatistics();
  plot_->replot(QCustomPlot::rpQueuedReplot);  // drawn once with the row that moved the cursor
}

void PlotWindow::SelectSpan(double from, double to) {
  if (from > to) std::swap(from, to);
  span_from_ = from;
  span_to_ = to;
  stats_of_ = StatsOf::kSpan;
  span_item_->topLeft->setCoords(from + kAxisOffset, 0);
  span_item_->bottomRight->setCoords(to + kAxisOffset, 1);
  span_item_->setVisible(true);
  UpdateStatistics();
  plot_->replot();
}

void PlotWindow::UpdateStatistics() {
  const std::vector<TrendSeries>& series = data_.Series();
  stats_.clear();
  switch (stats_of_) {
    case StatsOf::kAllRows:
      for (const StatsAccumulator& accumulator : all_rows_) stats_.push_back(accumulator.Result());
      stats_title_->setText("Statistics of all rows");
      break;
    case StatsOf::kGridRows:
      for (std::size_t i = 0; i < series.size(); ++i) {
        AddStats(series[i].key, selected_points_[i], stats_);
      }
      stats_title_->setText("Statistics of the rows selected in the grid");
      break;
    case StatsOf::kSpan:
      for (const TrendSeries& s : series) {
        const auto begin = std::lower_bound(
            s.points.begin(), s.points.end(), span_from_,
            [](const TrendPoint& p, double time) { return static_cast<double>(p.time) < time; });
        const auto end = std::upper_bound(
            begin, s.points.end(), span_to_,
            [](double time, const TrendPoint& p) { return time < static_cast<double>(p.time); });
        AddStats(s.key, std::span(begin, end), stats_);
      }
      stats_title_->setText("Statistics from " + TimeText(TrendTime(std::ceil(span_from_))) +
                            " to " + TimeText(TrendTime(std::floor(span_to_))));
      break;
  }
  // The table shows what the copy puts on the clipboard, cell by cell.
  const QStringList lines =
      QString::fromStdString(StatsText(stats_)).split('\n', Qt::SkipEmptyParts);
  stats_table_->setRowCount(static_cast<int>(lines.size()) - 1);
  for (int row = 1; row < lines.size(); ++row) {
    const QStringList cells = lines[row].split('\t');
    for (int column = 0; column < cells.size(); ++column) {
      stats_table_->setItem(row - 1, column, new QTableWidgetItem(cells[column]));
    }
  }
  stats_table_->resizeColumnsToContents();
}

void PlotWindow::ResetView() {
  following_ = true;
  double from = 0, to = 0;
  FullTimeRange(from, to);
  SetTimeRange(from, to);
  UpdateGraphs();
  plot_->replot();
}

void PlotWindow::SetSeriesShown(std::size_t series, bool shown) {
  if (series >= data_.Series().size()) return;
  shown_[data_.Series()[series].key] = shown;
  if (QListWidgetItem* item = chooser_->item(static_cast<int>(series))) {
    const QSignalBlocker block(chooser_);
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  UpdateGraphs();
  plot_->replot();
}

void PlotWindow::SavePicture(const QString& path) {
  const std::vector<PictureFormat> formats = PictureFormats();
  auto format = std::find_if(formats.begin(), formats.end(), [&](const PictureFormat& f) {
    return path.endsWith(f.extension, Qt::CaseInsensitive);
  });
  if (format == formats.end()) format = formats.begin();
  std::error_code error;
  if (!format->write(*plot_, path, windowTitle()) ||
      std::filesystem::file_size(path.toStdString(), error) == 0 || error) {
    throw std::runtime_error("Cannot save the picture to " + path.toStdString());
  }
}

void PlotWindow::SavePictureClick() {
  const std::vector<PictureFormat> formats = PictureFormats();
  QStringList filters;
  for (const PictureFormat& format : formats) filters << format.filter;
  QString filter;
  QString path =
      QFileDialog::getSaveFileName(this, "Save picture", QString(), filters.join(";;"), &filter);
  if (path.isEmpty()) return;
  const bool known = std::any_of(formats.begin(), formats.end(), [&](const PictureFormat& f) {
    return path.endsWith(f.extension, Qt::CaseInsensitive);
  });
  if (!known) {
    const auto chosen = std::find_if(formats.begin(), formats.end(),
                                     [&](const PictureFormat& f) { return f.filter == filter; });
    path += (chosen != formats.end() ? chosen : formats.begin())->extension;
  }
  try {
    SavePicture(path);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "Plot", QString::fromStdString(e.what()));
  }
}

void PlotWindow::CopyStatistics() {
  QApplication::clipboard()->setText(QString::fromStdString(StatsText(stats_)));
}

int PlotWindow::DrawnPointCount() const {
  int count = 0;
  for (int i = 0; i < plot_->graphCount(); ++i) {
    if (plot_->graph(i)->visible()) count += plot_->graph(i)->dataCount();
  }
  return count;
}

}  // namespace ionlog
