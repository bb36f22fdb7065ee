// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/plot_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "storage/measurement_table.h"
#include "trend/decimate.h"
#include "view/picture_format.h"
#include "view/picture_size_dialog.h"

namespace ionlog {
namespace {

// TrendTime counts from 2000-01-01 00:00:00; the time axis counts seconds from
// 1970 and shows them as UTC, so the wall-clock times appear unchanged.
constexpr double kAxisOffset = 946684800;

// BuildGraphs takes these by series index modulo their number, so with seven colours the eighth
// series is drawn in the first colour again.
const QColor kColors[] = {QColor(0, 90, 200),   QColor(200, 60, 20), QColor(20, 140, 60),
                          QColor(140, 40, 160), QColor(190, 140, 0), QColor(0, 150, 160),
                          QColor(110, 110, 110)};

QString SeriesName(const SeriesKey& key) {
  return QString("Канал %1, %2").arg(key.chan).arg(QString::fromStdString(key.unit));
}

// Rounds down to the second already begun, also before 2000: -0.5 gives 23:59:59 of 31 December
// 1999, where a plain cast would cut towards zero.
QDateTime AxisDateTime(double trend_time) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(trend_time + kAxisOffset)),
                                       Qt::UTC);
}

QString TimeText(TrendTime time) {
  return AxisDateTime(static_cast<double>(time)).toString("dd.MM.yy hh:mm:ss");
}

// The window's decimal separator, without digit grouping.
QLocale NumberLocale() {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

// A value two decimals finer than the meter writes it.
QString ValueText(double value, ValueDigits digits) {
  const QLocale locale = NumberLocale();
  // Adding 0.0 turns a negative zero into a plain one. With decimals = 2 the text has four
  // decimals, so -0.00003 still comes out as a signed zero, which the check below strips of its
  // sign.
  QString text = locale.toString(value + 0.0, digits.exponent ? 'E' : 'f', digits.decimals + 2);
  // A value that rounds to nothing is 0, not "-0,0000" (a drift of a steady reading).
  if (text.startsWith(locale.negativeSign()) && locale.toDouble(text) == 0) {
    text.remove(0, locale.negativeSign().size());
  }
  return text;
}

// The statistics of points of a series, when there are any.
void AddStats(const SeriesKey& key, std::span<const TrendPoint> points,
              std::vector<SeriesStats>& stats) {
  // A series without points gets no line in the table here, while the statistics of all rows give
  // one to each series, even when its n is 0.
  if (points.empty()) return;
  StatsAccumulator accumulator(key);
  for (const TrendPoint& point : points) accumulator.Add(point.time, point.value);
  stats.push_back(accumulator.Result());
}

// The order is that of the cells UpdateStatistics fills, and the count is the column count set in
// BuildStatistics; CopyStatistics puts the same titles above the copied rows. A new column has to
// be added in all of these places.
const QStringList kStatsTitles = {"Канал",   "Размерность", "n",           "мин",    "макс",
                                  "среднее", "СКО",         "дрейф / мин", "первое", "последнее"};

}  // namespace

// The order matters: BuildPlot creates plot_, which ConnectPlot and BuildSpanItem use, and the two
// panels create the chooser, labels and table that Sync writes to. Sync therefore comes last.
PlotWindow::PlotWindow(const MeasurementTable& table, QWidget* parent)
    : QWidget(parent, Qt::Window), table_(table) {
  setObjectName("PlotWindow");
  setWindowTitle("График");
  resize(1000, 680);
  BuildPlot();
  ConnectPlot();
  BuildSpanItem();
  // The controls beside the plot, the statistics under both at full width.
  auto* top = new QWidget;
  auto* top_layout = new QHBoxLayout(top);
  top_layout->setContentsMargins(0, 0, 0, 0);
  top_layout->addWidget(plot_, 1);
  top_layout->addWidget(BuildSidePanel());
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(top);
  split->addWidget(BuildStatistics());
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split);
  Sync();
}

void PlotWindow::BuildPlot() {
  plot_ = new QCustomPlot;
  plot_->setObjectName("Plot");
  plot_->setLocale(NumberLocale());
  plot_->setFocusPolicy(Qt::StrongFocus);
  plot_->setMouseTracking(true);  // the readout follows the pointer
  time_ticker_ = QSharedPointer<QCPAxisTickerDateTime>::create();
  time_ticker_->setDateTimeSpec(Qt::UTC);
  // The ticker is shared with the axis: time_ticker_ is kept so that UpdateGraphs can change its
  // format and the layout handler its number of ticks.
  plot_->xAxis->setTicker(time_ticker_);
  plot_->xAxis->setLabel("Время");
  plot_->yAxis2->setVisible(false);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->setNoAntialiasingOnDrag(true);
  // The legend in a row of its own under the data, never over it.
  auto* legend_row = new QCPLayoutGrid;
  plot_->plotLayout()->addElement(1, 0, legend_row);
  // Rows share the height by their stretch factors, so this tiny one leaves the legend about the
  // height it needs and gives the rest to the data.
  plot_->plotLayout()->setRowStretchFactor(1, 0.001);
  legend_row->setMargins(QMargins(5, 0, 5, 5));
  // A layout element lives in one layout at a time: adding the legend here takes it out of the
  // axis rectangle's inset, where QCustomPlot places it at first.
  legend_row->addElement(0, 0, plot_->legend);
  plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  // With columns filled first, the wrap counts entries per row: a fifth series starts a second row
  // of the legend.
  plot_->legend->setWrap(4);
}

void PlotWindow::ConnectPlot() {
  // Shift and drag chooses a time span instead of moving the view.
  connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
    // The plot emits mousePress before it acts on the press, so the mode set here already holds
    // for this very drag. With srmCustom the plot draws the rectangle and reports it, and selects
    // or zooms nothing by itself.
    plot_->setSelectionRectMode((event->modifiers() & Qt::ShiftModifier) ? QCP::srmCustom
                                                                         : QCP::srmNone);
  });
  // The wheel over a value axis zooms that axis alone; elsewhere the time.
  connect(plot_, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
    // This signal too comes before the plot's own handling, so the axes chosen here are the ones
    // this wheel step zooms. An axis zoomed by hand is remembered in zoomed_axes_, or the next
    // UpdateGraphs would fit it to its data again.
    QCPAxis* axis = ValueAxisAt(event->position());
    plot_->axisRect()->setRangeZoom(axis != nullptr ? Qt::Vertical : Qt::Horizontal);
    if (axis != nullptr) {
      plot_->axisRect()->setRangeZoomAxes(nullptr, axis);
      zoomed_axes_.insert(axis);
    } else {
      plot_->axisRect()->setRangeZoomAxes(plot_->xAxis, nullptr);
    }
  });
  connect(plot_, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { ShowReadout(event->position()); });
  connect(plot_->selectionRect(), &QCPSelectionRect::accepted, this,
          [this](const QRect& rect, QMouseEvent*) {
            // Pixels become axis seconds, and the offset is taken off to get back to the scale of
            // the points. SelectSpan orders the two times, so the drag may go either way.
            SelectSpan(plot_->xAxis->pixelToCoord(rect.left()) - kAxisOffset,
                       plot_->xAxis->pixelToCoord(rect.right()) - kAxisOffset);
          });
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    // SetTimeRange raises this flag around its own change. Without it, each new row that extends
    // the view would look like a move by the operator and end the following.
    if (setting_range_) return;
    following_ = false;  // the operator moved the view
    not_following_->show();
    UpdateGraphs();
  });
  // A new width has as many new pixel columns: decimate for them before drawing,
  // and as many time labels as fit side by side (a small screen has room for one or two).
  connect(plot_, &QCustomPlot::afterLayout, this, [this] {
    // UpdateGraphs stores the width it decimated for in columns_, so a drawing at an unchanged
    // width ends here and costs nothing more. The handler also runs when a picture is saved at
    // another size.
    if (plot_->axisRect()->width() == columns_) return;
    UpdateGraphs();
    // One label per 140 pixels, from 1 to 5: a width of 300 gives 2, a width of 100 gives 0 and is
    // raised to 1, and a width of 1000 gives 7 and is cut to 5.
    const int ticks = std::clamp(columns_ / 140, 1, 5);
    if (ticks == time_ticker_->tickCount()) return;
    time_ticker_->setTickCount(ticks);
    plot_->replot(QCustomPlot::rpQueuedReplot);  // the ticks of this drawing are already laid
  });
}

// The span chosen with Shift and drag, shaded over the plot's full height.
void PlotWindow::BuildSpanItem() {
  // The corners take their x in time, so that the shading moves and stretches with the view, and
  // their y as a share of the axis rectangle from 0 at the top to 1 at the bottom, so that no zoom
  // of a value axis changes its height.
  span_item_ = new QCPItemRect(plot_);
  span_item_->setVisible(false);
  span_item_->setPen(Qt::NoPen);
  span_item_->setBrush(QColor(255, 200, 0, 60));
  span_item_->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
  span_item_->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
  span_item_->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
  span_item_->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
}

// The series chooser, the buttons, the readout and the hint. On a screen too
// low for them all, the controls scroll instead of being cut.
QWidget* PlotWindow::BuildSidePanel() {
  chooser_ = new QListWidget;
  chooser_->setObjectName("SeriesChooser");
  // Room for a few series at least; whatever the panel has left beyond that.
  chooser_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  chooser_->setMinimumHeight(4 * chooser_->fontMetrics().height());
  // The row of an item is the index of its series, because BuildGraphs adds one item per series in
  // the same order. Code that changes items itself blocks the chooser's signals, or it would end
  // up here as if the operator had clicked.
  connect(chooser_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    SetSeriesShown(static_cast<std::size_t>(chooser_->row(item)),
                   item->checkState() == Qt::Checked);
  });
  auto* reset = new QPushButton("Весь диапазон");
  reset->setObjectName("ResetViewButton");
  connect(reset, &QPushButton::clicked, this, &PlotWindow::ResetView);
  auto* save = new QPushButton("Сохранить рисунок...");
  save->setObjectName("SavePictureButton");
  connect(save, &QPushButton::clicked, this, &PlotWindow::SavePictureClick);
  auto* copy = new QPushButton("Копировать статистику");
  copy->setObjectName("CopyStatisticsButton");
  connect(copy, &QPushButton::clicked, this, &PlotWindow::CopyStatistics);
  not_following_ = new QLabel("Вид не следует за новыми строками. Home — весь диапазон.");
  not_following_->setObjectName("NotFollowingLabel");
  not_following_->setWordWrap(true);
  not_following_->setStyleSheet("color: #b03000; font-weight: bold");
  not_following_->hide();
  readout_ = new QLabel;
  readout_->setObjectName("Readout");
  readout_->setWordWrap(true);
  auto* hint = new QLabel(
      "Колесо: масштаб (над осью значений — по этой оси). Перетаскивание: сдвиг. "
      "Shift+перетаскивание: статистика отрезка времени. Клавиши: + − ← → Home.");
  hint->setWordWrap(true);
  // The width must equal the fixed width of the panel below; a different one would give a height
  // for other line breaks.
  hint->setMinimumHeight(hint->heightForWidth(230));  // whole when the panel scrolls

  auto* side_panel = new QWidget;
  auto* side_scroll = new QScrollArea;
  side_scroll->setObjectName("SidePanel");
  side_scroll->setFrameShape(QFrame::NoFrame);
  side_scroll->setWidgetResizable(true);
  side_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel keeps its width whether or not the scroll bar shows, so that
  // its wrapped texts keep the height they were given.
  side_panel->setFixedWidth(230);
  side_scroll->setFixedWidth(230 + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  side_scroll->setWidget(side_panel);
  auto* side = new QVBoxLayout(side_panel);
  side->setContentsMargins(0, 0, 0, 0);
  side->addWidget(new QLabel("Показать ряды:"));
  side->addWidget(chooser_, 1);
  side->addWidget(reset);
  side->addWidget(save);
  side->addWidget(copy);
  side->addWidget(not_following_);
  side->addWidget(readout_);
  side->addWidget(hint);
  return side_scroll;
}

QWidget* PlotWindow::BuildStatistics() {
  stats_title_ = new QLabel;
  stats_table_ = new QTableWidget;
  stats_table_->setObjectName("StatisticsTable");
  stats_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  stats_table_->verticalHeader()->hide();
  // Set before the titles, since the table drops header labels for columns it does not have.
  stats_table_->setColumnCount(10);
  stats_table_->setHorizontalHeaderLabels(kStatsTitles);
  auto* bottom = new QWidget;
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setContentsMargins(0, 0, 0, 0);
  bottom_layout->addWidget(stats_title_);
  bottom_layout->addWidget(stats_table_);
  return bottom;
}

PlotWindow::~PlotWindow() = default;

// Brings the window up to date with the table, either by adding the new rows or by reading it all
// again. The steps build on each other: the data, then the graphs, then the per-series summaries,
// then the time range, and only then the drawing that uses them all.
void PlotWindow::Sync() {
  const bool open = table_.IsOpen();
  const std::string path = open ? table_.Path() : std::string();
  const std::int64_t records = table_.RecordCount(), live = open ? table_.LiveCount() : 0;
  // Path and counts are all that is compared, so an edit that leaves them alike is not noticed
  // here; Reload forces a new reading.
  if (path == path_ && records == records_ && live == live_) return;
  const std::size_t series_before = data_.Series().size();
  // Taken before reading, because reading moves it on; TakeNewPoints tells new points from old
  // ones by it.
  const std::int64_t first_row = data_.RowsRead();
  bool rebuild = true;
  // Rows were only appended when both counts grew by the same number. From 10 records with 9 live,
  // 12 with 11 means two new rows to read; 12 with 10 means that another row went as well, so
  // everything is read again.
  if (open && path == path_ && live > live_ && live - live_ == records - records_) {
    data_.ReadRows(table_, first_row);
    // A new series can take its place between the others and shift their indexes, so the graphs
    // and everything else kept per series are built anew.
    rebuild = data_.Series().size() != series_before;
  } else {
    data_.Clear();
    if (open) data_.ReadRows(table_);
    // Marked rows are row numbers of the earlier reading and may stand for other rows now, so
    // marks, span, manual zoom and a moved view all go back to their starting state.
    selected_rows_.clear();
    stats_of_ = StatsOf::kAllRows;
    span_item_->setVisible(false);
    following_ = true;
    not_following_->hide();
    zoomed_axes_.clear();
    setWindowTitle(open ? "График - " + QString::fromStdString(path) : QString("График"));
  }
  path_ = path;
  records_ = records;
  live_ = live;
  if (rebuild) BuildGraphs();
  // After a rebuild this sizes the per-series vectors to match the new graphs. UpdateGraphs
  // indexes them side by side, so it must not run before this.
  TakeNewPoints(first_row, rebuild);
  // While following, the view grows with the rows; otherwise the time range stays where the
  // operator put it and new points show up only if they fall inside.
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

// Makes two graphs per series, the line and the circles of its marked rows, so that graphs_[i] and
// highlights_[i] belong to data_.Series()[i] throughout the class. The graphs get no data here;
// UpdateGraphs fills them.
void PlotWindow::BuildGraphs() {
  plot_->clearGraphs();  // their legend entries with them
  // These are pointers to the graphs just deleted. Left in place, they could compare equal to a
  // new list and the legend would stay empty.
  listed_.clear();
  // The graphs go first, since they are drawn against these axes. The pointers in unit_axes_ and
  // zoomed_axes_ end with the axes and are dropped as well.
  for (QCPAxis* axis : unit_axes_) plot_->axisRect()->removeAxis(axis);
  unit_axes_.clear();
  zoomed_axes_.clear();
  graphs_.clear();
  highlights_.clear();
  // Colouring an item already emits itemChanged, before the item has a check state. It would reach
  // SetSeriesShown as unticked, hide the series and update graphs that are only half built.
  chooser_->blockSignals(true);
  chooser_->clear();
  plot_->yAxis->setLabel(QString());
  std::map<std::string, QCPAxis*> axis_of_unit;
  bool temperature = false;
  for (std::size_t i = 0; i < data_.Series().size(); ++i) {
    const SeriesKey& key = data_.Series()[i].key;
    QCPAxis* axis = plot_->yAxis2;
    // Temperature series share the right axis whatever their unit. The others get one left axis
    // per unit: for series in V, mA and V, the first takes yAxis, the second a new axis, and the
    // third finds yAxis again.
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
    // Adds the series as shown only if its key is new; a choice made earlier is kept. As shown_ is
    // not cleared with the graphs, a hidden series stays hidden through a rebuild or another file.
    const bool shown = shown_.try_emplace(key, true).first->second;
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  chooser_->blockSignals(false);
  plot_->yAxis2->setVisible(temperature);
  plot_->yAxis2->setLabel("T, °C");
}

// Makes the next Sync read everything again: the count of -1 differs from the live count even of a
// closed table, and the emptied path leads an open file past the branch that only appends. Marks
// and a moved view are lost with it.
void PlotWindow::Reload() {
  path_.clear();
  records_ = live_ = -1;
  Sync();
}

// Carries the points read last into the extremes, outages and running statistics of each series.
// With anew these start from nothing and take all points; otherwise only the part of each series
// from its unchanged mark on is worked through.
void PlotWindow::TakeNewPoints(std::int64_t first_row, bool anew) {
  const std::vector<TrendSeries>& series = data_.Series();
  if (anew) {
    extremes_.assign(series.size(), {});
    outages_.assign(series.size(), {});
    all_rows_.clear();
    for (const TrendSeries& s : series) all_rows_.emplace_back(s.key);
    first_row = 0;
  }
  bool selected = anew;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const TrendSeries& s = series[i];
    const std::size_t unchanged = anew ? 0 : s.unchanged;
    extremes_[i].Update(s.points, unchanged);
    outages_[i].Update(s.points, unchanged);
    // New points only: those moved by them were counted before.
    for (std::size_t at = unchanged; at < s.points.size(); ++at) {
      const TrendPoint& point = s.points[at];
      // Points are in time order, so a late row can land among older ones. With rows 0, 1, 2 at
      // times 10, 20, 30, a row 3 at time 15 goes second: the loop passes rows 3, 1 and 2, and
      // must add only row 3 or the other two would count twice.
      if (point.row < first_row) continue;
      all_rows_[i].Add(point.time, point.value);
      // New points can fall into a range already marked in the grid. Only then, or after a
      // rebuild, are the marks collected again.
      selected = selected || RowSelected(point.row);
    }
  }
  if (selected) UpdateHighlights();
}

// The first and last point of a series bound it, as points are in time order. Times 0 to 100 give
// 0 to 105; a single moment at 500 is widened to 470 to 530 and ends at 533. Without points the
// result is -30 to 33, so the axis never has zero width.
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
  to += (to - from) * 0.05;  // room after the newest point
}

// Takes times on the points' scale. The flag keeps the rangeChanged handler out, which also means
// that nothing is decimated for the new range: callers run UpdateGraphs themselves.
void PlotWindow::SetTimeRange(double from, double to) {
  setting_range_ = true;
  plot_->xAxis->setRange(from + kAxisOffset, to + kAxisOffset);
  setting_range_ = false;
}

// Fills one graph with the points of the current view, thinned to the pixel columns. Where fitted
// is given, it collects per value axis the range of the values in view; with nullptr the axes are
// left alone, as SetSelectedRows needs it.
void PlotWindow::Draw(QCPGraph* graph, std::span<const TrendPoint> points,
                      const ExtremesPyramid& extremes, std::map<QCPAxis*, QCPRange>* fitted,
                      std::span<const Outage> outages) {
  const double from = plot_->xAxis->range().lower - kAxisOffset;
  const double to = plot_->xAxis->range().upper - kAxisOffset;
  // An axis rectangle that has no width yet still counts as one column.
  const int columns = std::max(1, columns_);
  std::vector<PlotPoint> decimated = DecimatePerColumn(points, extremes, from, to, columns);
  BreakAtOutages(decimated, outages);
  QVector<QCPGraphData> drawn;
  for (const PlotPoint& p : decimated) {
    drawn.append(QCPGraphData(p.time + kAxisOffset, p.value));
    // What lies outside the view must not stretch the value axis, and a NaN, which breaks the
    // line, has no value to fit.
    if (fitted == nullptr || p.time < from || p.time > to || std::isnan(p.value)) continue;
    // The first value opens the range of its axis and later ones widen it, also those of other
    // graphs on the same axis, so series of one unit are fitted together.
    auto [range, fresh] = fitted->try_emplace(graph->valueAxis(), p.value, p.value);
    if (!fresh) range->second.expand(p.value);
  }
  // A line with a point or two in every pixel column looks the same without
  // smoothed edges, and is drawn in a fraction of the time.
  if (graph->lineStyle() != QCPGraph::lsNone) graph->setAntialiased(drawn.size() < columns);
  // The second argument says the data is already in time order, which spares a sort. NearestPoint
  // relies on that order too, as it searches the data by time.
  graph->data()->set(drawn, true);
}

// Redoes whatever depends on the view: thinned points, outage bands, value axes, legend and time
// labels. It does not draw; callers follow it with a replot, or are part of one, as the layout
// handler is.
void PlotWindow::UpdateGraphs() {
  const double from = plot_->xAxis->range().lower - kAxisOffset;
  const double to = plot_->xAxis->range().upper - kAxisOffset;
  columns_ = plot_->axisRect()->width();
  std::map<QCPAxis*, QCPRange> fitted;
  for (std::size_t i = 0; i < graphs_.size(); ++i) {
    const bool shown = shown_[data_.Series()[i].key];
    graphs_[i]->setVisible(shown);
    highlights_[i]->setVisible(shown);
    // A hidden series is not thinned and adds nothing to fitted, so the axis closes in on the
    // series still shown.
    if (!shown) continue;
    Draw(graphs_[i], data_.Series()[i].points, extremes_[i], &fitted, outages_[i].Outages());
    Draw(highlights_[i], selected_points_[i], selected_extremes_[i], &fitted);
  }
  MarkOutages();
  for (auto [axis, range] : fitted) {
    if (zoomed_axes_.contains(axis)) continue;  // the operator's zoom holds until Home
    // Values from 2 to 4 get a margin of 0.1 and an axis from 1.9 to 4.1. A flat line at 10 has no
    // size to take a share of; it gets 0.5 + 0.5 = 1 and an axis from 9 to 11.
    const double margin =
        range.size() > 0 ? range.size() * 0.05 : std::max(1e-9, std::abs(range.lower) * 0.05 + 0.5);
    axis->setRange(range.lower - margin, range.upper + margin);
  }
  // Only a series shown with numbers to draw has a legend entry, and only an
  // axis of such a series is drawn.
  std::vector<QCPGraph*> listed;
  std::set<QCPAxis*> used;
  for (std::size_t i = 0; i < graphs_.size(); ++i) {
    if (!graphs_[i]->visible() || all_rows_[i].Result().n == 0) continue;
    listed.push_back(graphs_[i]);
    used.insert(graphs_[i]->valueAxis());
  }
  // Made anew only when it changes: this also runs between the plot's layout
  // and its drawing, when new entries would be drawn before being placed.
  if (listed != listed_) {
    plot_->legend->clearItems();
    for (QCPGraph* graph : listed) graph->addToLegend();
    listed_ = std::move(listed);
  }
  plot_->legend->setVisible(!used.empty());
  // With no graphs at all the left axis stays, so that an empty window still shows a frame to read
  // as a plot.
  plot_->yAxis->setVisible(graphs_.empty() || used.contains(plot_->yAxis));
  plot_->yAxis2->setVisible(used.contains(plot_->yAxis2));
  for (QCPAxis* axis : unit_axes_) axis->setVisible(used.contains(axis));
  // The date once in the axis title, the times on the ticks; no dates at
  // all before there is a row.
  const bool any = std::any_of(data_.Series().begin(), data_.Series().end(),
                               [](const TrendSeries& s) { return !s.points.empty(); });
  plot_->xAxis->setTickLabels(any);
  const QDate first_day = AxisDateTime(from).date(), last_day = AxisDateTime(to).date();
  QString label = "Время";
  if (any) label += ", " + first_day.toString("dd.MM.yyyy");
  if (any && last_day != first_day) label += " – " + last_day.toString("dd.MM.yyyy");
  plot_->xAxis->setLabel(label);
  // Within one day the date in the title is enough. Over several days each tick needs its own
  // date, on a line above the time to keep the labels narrow.
  time_ticker_->setDateTimeFormat(last_day == first_day ? "hh:mm:ss" : "dd.MM\nhh:mm");
}

// Runs with each UpdateGraphs and sets all bands anew, because which ones are wide enough to show
// depends on the zoom. The plot owns the items and removeItem deletes them, so the list is emptied
// with them.
void PlotWindow::MarkOutages() {
  for (QCPAbstractItem* mark : outage_marks_) plot_->removeItem(mark);
  outage_marks_.clear();
  // Bands narrower than a few pixels say nothing; many at once only clutter.
  constexpr int kMinPixels = 3;
  constexpr std::size_t kMostMarks = 200;
  const QCPRange range = plot_->xAxis->range();
  // With 600 columns over 1200 seconds a second takes half a pixel: an outage of 4 seconds is 2
  // pixels wide and skipped, one of 6 seconds is 3 wide and marked. The lower bound keeps the
  // division from zero.
  const double pixels_per_second = columns_ / std::max(range.size(), 1e-9);
  std::set<std::pair<TrendTime, TrendTime>> marked;
  for (std::size_t i = 0; i < graphs_.size() && i < outages_.size(); ++i) {
    if (!graphs_[i]->visible()) continue;
    for (const Outage& outage : outages_[i].Outages()) {
      const double from = outage.from + kAxisOffset, to = outage.to + kAxisOffset;
      if (to < range.lower || from > range.upper) continue;
      if ((to - from) * pixels_per_second < kMinPixels || marked.size() >= kMostMarks) continue;
      // Series that fall silent together have the same outage. One band is enough, and several
      // half-transparent ones on top of each other would grow darker.
      if (!marked.emplace(outage.from, outage.to).second) continue;
      auto* band = new QCPItemRect(plot_);
      band->setLayer("background");
      band->setPen(Qt::NoPen);
      band->setBrush(QColor(160, 160, 160, 60));
      for (QCPItemPosition* corner : {band->topLeft, band->bottomRight}) {
        corner->setTypeX(QCPItemPosition::ptPlotCoords);
        corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
      }
      band->topLeft->setCoords(from, 0);
      band->bottomRight->setCoords(to, 1);
      outage_marks_.push_back(band);
      const QString text = "нет данных " + QString::fromStdString(FormatDuration(outage.to - outage.from));
      // The text is written only where the band holds it with 8 pixels to spare, so it does not
      // run into the data on either side.
      if (QFontMetrics(plot_->font()).horizontalAdvance(text) + 8 < (to - from) * pixels_per_second) {
        auto* label = new QCPItemText(plot_);
        label->setLayer("background");
        label->setText(text);
        label->setColor(QColor(90, 90, 90));
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setCoords((from + to) / 2, 0.01);
        outage_marks_.push_back(label);
      }
    }
  }
}

// Finds the first range that starts after the row; only the one before it can hold the row. With
// 2-5 and 9-9, row 7 is checked against 2-5 and is not in it, row 9 against 9-9 and is. This needs
// ranges that are sorted and do not overlap.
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
  // The lists above are sized even when nothing is marked, because UpdateGraphs and
  // SetSelectedRows read them for each graph.
  if (selected_rows_.empty()) return;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::vector<TrendPoint>& points = series[i].points;
    std::vector<TrendPoint>& selected = selected_points_[i];
    // When rows and times run in the same order, the start of each range is found by binary search
    // and the rest follows. Otherwise the rows of a range are scattered over the series and each
    // point has to be looked up.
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
    // The 1 joins ranges that merely touch: 3-5 and 6-8 become 3-8. The larger end is kept because
    // a range can lie inside the one before: 1-9 followed by 2-4 stays 1-9.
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
  // A new marking replaces a time span as the subject of the statistics, so its shading goes too.
  span_item_->setVisible(false);
  UpdateHighlights();
  // The marked points are among the series' own: the time range and the
  // value axes stay as they are, only the marks are drawn anew.
  for (std::size_t i = 0; i < highlights_.size(); ++i) {
    if (highlights_[i]->visible()) {
      Draw(highlights_[i], selected_points_[i], selected_extremes_[i], nullptr);
    }
  }
  // The statistics of all rows are kept up to date by Sync.
  if (before != StatsOf::kAllRows || stats_of_ != StatsOf::kAllRows) UpdateStatistics();
  plot_->replot(QCustomPlot::rpQueuedReplot);  // drawn once with the row that moved the cursor
}

// Times are on the points' scale. They are kept in span_from_ and span_to_ so that
// UpdateStatistics can work out the same span again after Sync has added rows.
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
      // Already summed up point by point in TakeNewPoints, so a polled row does not cost a pass
      // over the whole series.
      for (const StatsAccumulator& accumulator : all_rows_) stats_.push_back(accumulator.Result());
      stats_title_->setText("Статистика всех строк");
      break;
    case StatsOf::kGridRows:
      for (std::size_t i = 0; i < series.size(); ++i) {
        AddStats(series[i].key, selected_points_[i], stats_);
      }
      stats_title_->setText("Статистика строк, выделенных в таблице");
      break;
    case StatsOf::kSpan:
      for (const TrendSeries& s : series) {
        // Both ends belong to the span. From 10.4 to 12.0 it takes the points at 11 and 12, and
        // the title, rounded up at the start and down at the end, names just these seconds.
        const auto begin = std::lower_bound(
            s.points.begin(), s.points.end(), span_from_,
            [](const TrendPoint& p, double time) { return static_cast<double>(p.time) < time; });
        const auto end = std::upper_bound(
            begin, s.points.end(), span_to_,
            [](double time, const TrendPoint& p) { return time < static_cast<double>(p.time); });
        AddStats(s.key, std::span(begin, end), stats_);
      }
      stats_title_->setText("Статистика с " + TimeText(TrendTime(std::ceil(span_from_))) + " по " +
                            TimeText(TrendTime(std::floor(span_to_))));
      break;
  }
  stats_table_->setRowCount(static_cast<int>(stats_.size()));
  for (int row = 0; row < static_cast<int>(stats_.size()); ++row) {
    const SeriesStats& s = stats_[static_cast<std::size_t>(row)];
    QStringList cells = {QString::number(s.key.chan), QString::fromStdString(s.key.unit),
                         QString::number(s.n)};
    if (s.n > 0) {
      // Looked up by key, not by row: AddStats leaves out series without points, so a row of this
      // table need not have the index of its series.
      const ValueDigits digits = SeriesDigits(s.key);
      for (double value : {s.min, s.max, s.mean, s.sd, s.slope_per_min}) {
        cells << ValueText(value, digits);
      }
      cells << TimeText(s.first) << TimeText(s.last);
    }
    for (int column = 0; column < stats_table_->columnCount(); ++column) {
      // Each cell gets an item, even an empty one, since CopyStatistics reads the text of every
      // cell without asking whether it has one.
      auto* item = new QTableWidgetItem(column < cells.size() ? cells[column] : QString());
      if (column != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      stats_table_->setItem(row, column, item);
    }
  }
  stats_table_->resizeColumnsToContents();
}

// Undoes manual moves and zooms on all axes. The axes must leave zoomed_axes_ before UpdateGraphs,
// which would otherwise pass them over when fitting.
void PlotWindow::ResetView() {
  following_ = true;
  not_following_->hide();
  zoomed_axes_.clear();
  double from = 0, to = 0;
  FullTimeRange(from, to);
  SetTimeRange(from, to);
  UpdateGraphs();
  plot_->replot();
}

void PlotWindow::keyPressEvent(QKeyEvent* event) {
  QCPAxis* time = plot_->xAxis;
  // Arrow keys move by a tenth of the visible time, plus and minus halve and double it around the
  // centre. These changes go through the rangeChanged handler, which stops the following and thins
  // the points, so only the drawing is left to do at the end.
  const double centre = time->range().center(), step = time->range().size() / 10;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      time->scaleRange(0.5, centre);
      break;
    case Qt::Key_Minus:
      time->scaleRange(2, centre);
      break;
    case Qt::Key_Left:
      time->moveRange(-step);
      break;
    case Qt::Key_Right:
      time->moveRange(step);
      break;
    case Qt::Key_Home:
      ResetView();
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  plot_->replot();
}

QCPAxis* PlotWindow::ValueAxisAt(const QPointF& pixel) const {
  for (QCPAxis* axis : plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
    // selectTest gives a negative number for a miss and otherwise a distance in pixels; false asks
    // it to answer for axes that cannot be selected as well. Hidden axes are skipped, so the wheel
    // does not zoom what is not seen.
    if (axis->visible() && axis->selectTest(pixel, false) >= 0 &&
        axis->selectTest(pixel, false) < plot_->selectionTolerance()) {
      return axis;
    }
  }
  return nullptr;
}

// Compares squared pixel distances, which saves the root: a point 12 pixels right and 9 below
// gives 144 + 81 = 225, within the 400 of the reach. Exactly 20 pixels is already too far, and of
// equally near points the first one found stays.
std::optional<PlotWindow::Readout> PlotWindow::NearestPoint(const QPointF& pixel) const {
  constexpr double kReach = 20;  // pixels
  std::optional<Readout> nearest;
  double best = kReach * kReach;
  for (std::size_t i = 0; i < graphs_.size(); ++i) {
    const QCPGraph* graph = graphs_[i];
    if (!graph->visible()) continue;
    // What is drawn: at most the lowest and highest point of each pixel
    // column, each one a measured point.
    const QCPAxis* time = graph->keyAxis();
    // Only the points within reach in time are gone through. The search may return a neighbour
    // just outside on either side, which the distance check drops.
    const auto begin = graph->data()->findBegin(time->pixelToCoord(pixel.x() - kReach));
    const auto end = graph->data()->findEnd(time->pixelToCoord(pixel.x() + kReach));
    for (auto at = begin; at != end; ++at) {
      if (std::isnan(at->value)) continue;
      const QPointF drawn = graph->coordsToPixels(at->key, at->value);
      const double distance = QPointF::dotProduct(drawn - pixel, drawn - pixel);
      if (distance >= best) continue;
      best = distance;
      nearest = Readout{i, at->key - kAxisOffset, at->value};
    }
  }
  return nearest;
}

void PlotWindow::ShowReadout(const QPointF& pixel) {
  const std::optional<Readout> point = NearestPoint(pixel);
  if (!point) {
    readout_->clear();
    return;
  }
  const TrendSeries& series = data_.Series()[point->series];
  readout_->setText(SeriesName(series.key) + ": " + ValueText(point->value, series.digits) + "\n" +
                    TimeText(static_cast<TrendTime>(point->time)));
}

QString PlotWindow::ReadoutText() const { return readout_->text(); }

// Reached from a click in the chooser and by direct call. The choice is stored under the series
// key, not its index, so that it outlives a rebuild; an index beyond the series is ignored.
void PlotWindow::SetSeriesShown(std::size_t series, bool shown) {
  if (series >= data_.Series().size()) return;
  shown_[data_.Series()[series].key] = shown;
  if (QListWidgetItem* item = chooser_->item(static_cast<int>(series))) {
    // Setting the tick would emit itemChanged and call this method again.
    const QSignalBlocker block(chooser_);
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  UpdateGraphs();
  plot_->replot();
}

void PlotWindow::SavePicture(const QString& path, QSize size) {
  const std::vector<PictureFormat> formats = PictureFormats();
  auto format = std::find_if(formats.begin(), formats.end(), [&](const PictureFormat& f) {
    return path.endsWith(f.extension, Qt::CaseInsensitive);
  });
  // Any other extension is written as PNG, under the path as given. SavePictureClick adds a
  // fitting extension before it calls this.
  if (format == formats.end()) format = formats.begin();
  // The file's name and the time shown, as a title over the picture only.
  const QCPRange time = plot_->xAxis->range();
  auto* title = new QCPTextElement(
      plot_,
      QFileInfo(QString::fromStdString(path_)).fileName() + "   " +
          TimeText(static_cast<TrendTime>(std::ceil(time.lower - kAxisOffset))) + " – " +
          TimeText(static_cast<TrendTime>(std::floor(time.upper - kAxisOffset))),
      QFont(font().family(), 12, QFont::Bold));
  // The new row pushes data and legend down one. After writing, remove deletes the title and
  // simplify drops the emptied row, so the window's layout is as before.
  plot_->plotLayout()->insertRow(0);
  plot_->plotLayout()->addElement(0, 0, title);
  const bool saved = format->write(*plot_, path, size, title->text());
  plot_->plotLayout()->remove(title);
  plot_->plotLayout()->simplify();
  // Writing lays the plot out at the size of the picture, and the layout handler thins the points
  // for that width; this drawing brings back the window's own.
  plot_->replot();
  // An empty file counts as a failure too, even if the writer reported success. The check stands
  // after the layout is restored, so the exception leaves the window as it was.
  if (!saved || QFileInfo(path).size() == 0) {
    throw std::runtime_error("Не удалось сохранить рисунок " + path.toStdString());
  }
}

void PlotWindow::SavePictureClick() {
  PictureSizeDialog ask(picture_size_, this);
  if (ask.exec() != QDialog::Accepted) return;
  picture_size_ = ask.Size();
  const std::vector<PictureFormat> formats = PictureFormats();
  QStringList filters;
  for (const PictureFormat& format : formats) filters << format.filter;
  QString filter;
  QString path = QFileDialog::getSaveFileName(this, "Сохранить рисунок", QString(),
                                              filters.join(";;"), &filter);
  if (path.isEmpty()) return;
  const bool known = std::any_of(formats.begin(), formats.end(), [&](const PictureFormat& f) {
    return path.endsWith(f.extension, Qt::CaseInsensitive);
  });
  if (!known) {
    // A typed extension that is known wins over the chosen filter; otherwise the filter's is
    // appended. With the PDF filter, "run" becomes "run.pdf" and "run.v2" becomes "run.v2.pdf".
    const auto chosen = std::find_if(formats.begin(), formats.end(),
                                     [&](const PictureFormat& f) { return f.filter == filter; });
    path += (chosen != formats.end() ? chosen : formats.begin())->extension;
  }
  try {
    SavePicture(path, picture_size_);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "График", QString::fromStdString(e.what()));
  }
}

// A binary search, which holds as long as the series are sorted by key. A key that is not there
// gets default digits.
ValueDigits PlotWindow::SeriesDigits(const SeriesKey& key) const {
  const std::vector<TrendSeries>& series = data_.Series();
  const auto at =
      std::lower_bound(series.begin(), series.end(), key,
                       [](const TrendSeries& s, const SeriesKey& k) { return s.key < k; });
  return at != series.end() && at->key == key ? at->digits : ValueDigits{};
}

void PlotWindow::CopyStatistics() {
  // Which file and rows it covers, then the table as shown, a line per row,
  // the cells TAB-separated.
  QString covered = stats_title_->text();
  if (stats_of_ == StatsOf::kGridRows) {
    QStringList ranges;
    for (const auto& [first, last] : selected_rows_) {
      // Rows count from 0 inside and from 1 for the reader: ranges 0-4 and 7-7 are written as
      // "1–5, 8".
      ranges << (first == last ? QString::number(first + 1)
                               : QString("%1–%2").arg(first + 1).arg(last + 1));
    }
    covered += ": " + ranges.join(", ");
  }
  QString text = "Файл\t" + QString::fromStdString(path_) + '\n' + covered + '\n' +
                 kStatsTitles.join('\t') + '\n';
  for (int row = 0; row < stats_table_->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < stats_table_->columnCount(); ++column) {
      cells << stats_table_->item(row, column)->text();
    }
    text += cells.join('\t') + '\n';
  }
  QApplication::clipboard()->setText(text);
}

// Counts points after thinning, those of the circles on marked rows included, so the number
// follows the plot's width and view and not the length of the table.
int PlotWindow::DrawnPointCount() const {
  int count = 0;
  for (int i = 0; i < plot_->graphCount(); ++i) {
    if (plot_->graph(i)->visible()) count += plot_->graph(i)->dataCount();
  }
  return count;
}

}  // namespace ionlog
