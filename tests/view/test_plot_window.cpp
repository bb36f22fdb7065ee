// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window offscreen: series and points after a file is opened, after
// rows are appended and after other changes; the grid's rows and a time span
// give their statistics; the view follows new rows until the operator moves
// it; what is drawn is bounded by the width; the picture is saved.
#include <gtest/gtest.h>
#include <cmath>
#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "support/export_fixtures.h"
#include "support/qt/application.h"
#include "trend/stats.h"
#include "view/picture_format.h"
#include "view/picture_size_dialog.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

using test::TimedMeasurement;

class PlotWindowTest : public ::testing::Test {
 protected:
  void Make(const std::vector<MeasurementRecord>& records) {
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
  }
  std::vector<std::size_t> PointCounts(const PlotWindow& window) {
    std::vector<std::size_t> counts;
    for (const TrendSeries& s : window.Data().Series()) counts.push_back(s.points.size());
    return counts;
  }

  QApplication& application_ = test::TestApplication();
  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
};

TEST_F(PlotWindowTest, FollowsTheTableThroughOpensAppendsAndDeletions) {
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00"),
        TimedMeasurement(2, "мВ", "-5.0 ", "12:00:00", "")});
  PlotWindow window(table_);
  window.show();
  // Channel 1: pX and its temperature; channel 2: мВ. Each with its highlight.
  EXPECT_EQ(PointCounts(window), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(window.Plot().graphCount(), 6);
  EXPECT_EQ(window.DrawnPointCount(), 3);

  AppendMeasurement(table_, TimedMeasurement(1, "pX", "3,60 ", "12:01:00"));
  AppendMeasurement(table_, TimedMeasurement(3, "pH", "7,00 ", "12:01:00", ""));
  window.Sync();
  EXPECT_EQ(PointCounts(window), (std::vector<std::size_t>{2, 2, 1, 1}));
  EXPECT_EQ(window.Plot().graphCount(), 8);
  EXPECT_EQ(window.DrawnPointCount(), 6);
  // Following the new rows: the time axis reaches the newest one.
  EXPECT_GE(window.Plot().xAxis->range().upper, window.Plot().graph(0)->data()->at(1)->key);
  // The legend's entries are placed and drawn, however the new rows changed the layout.
  window.Plot().replot(QCustomPlot::rpImmediateRefresh);
  ASSERT_EQ(window.Plot().legend->itemCount(), 4);
  for (int i = 0; i < window.Plot().legend->itemCount(); ++i) {
    EXPECT_GT(window.Plot().legend->item(i)->rect().width(), 0) << i;
  }

  table_.MoveToRow(0);
  table_.Delete();
  window.Sync();
  EXPECT_EQ(PointCounts(window), (std::vector<std::size_t>{1, 1, 1, 1}));

  test::MakeDataFile(table_, host_, dir_.File("other.dbf"),
                     {TimedMeasurement(4, "pX", "1.00 ", "10:00:00", "")});
  window.Sync();
  EXPECT_EQ(PointCounts(window), (std::vector<std::size_t>{1}));
  EXPECT_EQ(window.Plot().graphCount(), 2);
  table_.Close();
  window.Sync();
  EXPECT_EQ(window.Plot().graphCount(), 0);
  EXPECT_EQ(window.DrawnPointCount(), 0);
}

TEST_F(PlotWindowTest, GridRowsAndTimeSpansGiveTheirStatistics) {
  Make({TimedMeasurement(1, "pX", "1.00 ", "12:00:00", ""),
        TimedMeasurement(1, "pX", "2.00 ", "12:01:00", ""),
        TimedMeasurement(1, "pX", "4.00 ", "12:02:00", ""),
        TimedMeasurement(1, "pX", "  -- ", "12:03:00", "")});
  PlotWindow window(table_);
  window.show();
  ASSERT_EQ(window.Statistics().size(), 1u);
  EXPECT_EQ(window.Statistics()[0].n, 3);

  window.SetSelectedRows({{2, 3}, {1, 1}});  // rows 1 to 3, as two ranges
  ASSERT_EQ(window.Statistics().size(), 1u);
  EXPECT_EQ(window.Statistics()[0].n, 2);
  EXPECT_DOUBLE_EQ(window.Statistics()[0].mean, 3);
  EXPECT_DOUBLE_EQ(window.Statistics()[0].slope_per_min, 2);
  // The selected rows are marked: the highlight graph holds their points.
  EXPECT_EQ(window.Plot().graph(1)->dataCount(), 3);

  // A single row is the grid's cursor: marked, but the statistics stay whole.
  window.SetSelectedRows({{0, 0}});
  EXPECT_EQ(window.Statistics()[0].n, 3);
  EXPECT_EQ(window.Plot().graph(1)->dataCount(), 1);

  const double noon = double(*ParseTrendTime("14.12.24", "12:00:00"));
  window.SelectSpan(noon + 90, noon - 30);  // dragged leftwards: 11:59:30 to 12:01:30
  ASSERT_EQ(window.Statistics().size(), 1u);
  EXPECT_EQ(window.Statistics()[0].n, 2);
  EXPECT_DOUBLE_EQ(window.Statistics()[0].mean, 1.5);
  EXPECT_EQ(FormatTrendTime(window.Statistics()[0].last), "2024-12-14 12:01:00");
}

// The window's language and its numbers: Russian texts, the locale's decimal
// separator, each value two decimals finer than the meter writes it.
TEST_F(PlotWindowTest, SpeaksTheWindowsLanguageWithItsNumbers) {
  struct Case {
    QLocale locale;
    const char* copied;
  };
  const Case cases[] = {
      {QLocale(QLocale::Russian, QLocale::Russia),
       "Канал\tРазмерность\tn\tмин\tмакс\tсреднее\tСКО\tдрейф / мин\tпервое\tпоследнее\n"
       "1\tpX\t3\t1500,00\t1502,00\t1501,00\t1,00\t-1,00\t14.12.24 12:00:00\t14.12.24 12:02:00\n"
       "1\tT °C\t3\t21,5000\t21,5000\t21,5000\t0,0000\t0,0000\t14.12.24 12:00:00\t"
       "14.12.24 12:02:00\n"
       "2\tмоль/л\t1\t1,2300E-04\t1,2300E-04\t1,2300E-04\t0,0000E+00\t0,0000E+00\t"
       "14.12.24 12:03:00\t14.12.24 12:03:00\n"},
      {QLocale(QLocale::English, QLocale::UnitedStates),
       "Канал\tРазмерность\tn\tмин\tмакс\tсреднее\tСКО\tдрейф / мин\tпервое\tпоследнее\n"
       "1\tpX\t3\t1500.00\t1502.00\t1501.00\t1.00\t-1.00\t14.12.24 12:00:00\t14.12.24 12:02:00\n"
       "1\tT °C\t3\t21.5000\t21.5000\t21.5000\t0.0000\t0.0000\t14.12.24 12:00:00\t"
       "14.12.24 12:02:00\n"
       "2\tмоль/л\t1\t1.2300E-04\t1.2300E-04\t1.2300E-04\t0.0000E+00\t0.0000E+00\t"
       "14.12.24 12:03:00\t14.12.24 12:03:00\n"},
  };
  // Whole numbers, a temperature of two decimals, a value with an exponent.
  Make({TimedMeasurement(1, "pX", "1502 ", "12:00:00"),
        TimedMeasurement(1, "pX", "1501 ", "12:01:00"),
        TimedMeasurement(1, "pX", "1500 ", "12:02:00"),
        TimedMeasurement(2, "моль/л", "1,23E-004", "12:03:00", "")});
  const QLocale before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    PlotWindow window(table_);
    window.show();
    EXPECT_TRUE(window.windowTitle().startsWith("График - ")) << window.windowTitle().toStdString();
    window.CopyStatistics();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Файл\t" + dir_.File("data.dbf") + "\nСтатистика всех строк\n" + c.copied);

    // Every statistics column in view at the window's first size.
    auto* table = window.findChild<QTableWidget*>("StatisticsTable");
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible())
        << table->horizontalHeader()->length() << " in " << table->viewport()->width() << " window "
        << window.width();
    for (const char* name : {"ResetViewButton", "SavePictureButton", "CopyStatisticsButton"}) {
      auto* button = window.findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(QRegularExpression("^[А-Яа-яё .]+$").match(button->text()).hasMatch())
          << button->text().toStdString();
    }
    EXPECT_EQ(window.Plot().xAxis->label(), "Время, 14.12.2024");
    EXPECT_EQ(window.Plot().legend->itemCount(), 3);
    EXPECT_EQ(window.Plot().graph(0)->name(), "Канал 1, pX");
  }
  QLocale::setDefault(before);
}

TEST_F(PlotWindowTest, StatisticsOfAllRowsFollowAppendedRowsOfAnyTime) {
  Make({TimedMeasurement(1, "pX", "1.00 ", "12:00:00", ""),
        TimedMeasurement(1, "pX", "2.00 ", "12:02:00", "")});
  PlotWindow window(table_);
  window.show();
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "4.00 ", "12:04:00", ""));
  window.Sync();
  EXPECT_EQ(window.Statistics().at(0).n, 3);
  // Notebook rows measured before the rows already read: their points move
  // those read before, which must count once all the same.
  MeasurementRecord gap = TimedMeasurement(1, "pX", "  -- ", "12:05:00", "");
  gap.dev_time = "12:01:00";
  MeasurementRecord early = TimedMeasurement(1, "pX", "9.00 ", "12:05:00", "");
  early.dev_time = "11:59:00";
  AppendMeasurement(table_, gap);
  AppendMeasurement(table_, early);
  window.Sync();
  ASSERT_EQ(window.Statistics().size(), 1u);
  const SeriesStats& all = window.Statistics()[0];
  EXPECT_EQ(all.n, 4);
  EXPECT_DOUBLE_EQ(all.mean, 4);
  EXPECT_EQ(all.min, 1);
  EXPECT_EQ(all.max, 9);
  EXPECT_EQ(FormatTrendTime(all.first), "2024-12-14 11:59:00");
  EXPECT_EQ(FormatTrendTime(all.last), "2024-12-14 12:04:00");
  // What a window reading the whole file at once shows, the gap drawn too.
  PlotWindow fresh(table_);
  EXPECT_EQ(StatsText(window.Statistics()), StatsText(fresh.Statistics()));
  EXPECT_EQ(window.DrawnPointCount(), 5);
  EXPECT_EQ(fresh.DrawnPointCount(), 5);
}

TEST_F(PlotWindowTest, ZoomAndPanRedrawTheViewAndResetFollowsAgain) {
  std::vector<MeasurementRecord> records;
  char time[32];
  for (int i = 0; i < 3000; ++i) {  // one every 10 s
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", 6 + i / 360, i / 6 % 60, i % 6 * 10);
    records.push_back(
        TimedMeasurement(1, "pX", std::to_string(3 + (i % 13) * 0.01) + " ", time, ""));
  }
  Make(records);
  PlotWindow window(table_);
  window.resize(700, 500);
  window.show();
  window.ResetView();
  const int width = window.Plot().axisRect()->width();
  ASSERT_GT(width, 0);
  const int drawn_all = window.DrawnPointCount();
  EXPECT_LE(drawn_all, 2 * width + 2);  // per pixel column, not per row
  EXPECT_GT(drawn_all, width / 2);

  // The operator zooms into ten minutes: every row there is drawn, and new
  // rows no longer move the view.
  const QCPRange all = window.Plot().xAxis->range();
  window.Plot().xAxis->setRange(all.lower + 3600, all.lower + 4200);
  EXPECT_EQ(window.DrawnPointCount(), 61 + 2);
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "9.00 ", "23:00:00", ""));
  window.Sync();
  EXPECT_DOUBLE_EQ(window.Plot().xAxis->range().upper, all.lower + 4200);

  window.ResetView();
  EXPECT_GT(window.Plot().xAxis->range().upper, all.upper + 600);
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "9.10 ", "23:30:00", ""));
  window.Sync();
  EXPECT_GE(window.Plot().xAxis->range().upper,
            window.Plot().graph(0)->data()->at(window.Plot().graph(0)->dataCount() - 1)->key);
}

// Polled every 3 s, with a 66 s outage and a 23-minute pause: the line breaks
// in both and a band marks each; rows at their usual rhythm stay one line.
// The copy names the file and the rows; a drift that rounds to nothing is 0.
TEST_F(PlotWindowTest, TheCopyNamesItsRowsAndATinyDriftIsZero) {
  Make({TimedMeasurement(1, "pX", "3.01 ", "00:00:00", ""),
        TimedMeasurement(1, "pX", "3.00 ", "12:00:00", ""),
        TimedMeasurement(1, "pX", "3.00 ", "23:59:00", "")});
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  PlotWindow window(table_);
  window.show();
  auto* table = window.findChild<QTableWidget*>("StatisticsTable");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->item(0, 7)->text(), "0,0000") << "not -0,0000";
  window.SetSelectedRows({{0, 1}});
  window.CopyStatistics();
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "Файл\t" + QString::fromStdString(dir_.File("data.dbf")));
  EXPECT_EQ(lines[1], "Статистика строк, выделенных в таблице: 1–2");
  EXPECT_TRUE(lines[3].startsWith("1\tpX\t2\t")) << lines[3].toStdString();
  QLocale::setDefault(before);
}

TEST_F(PlotWindowTest, ThePictureSizeDialogSpeaksRussian) {
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00")});
  PlotWindow window(table_);
  window.show();
  QStringList captions;
  int width = 0, title = 0;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) captions << button->text();
    width = dialog->width();
    title = QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle());
    dialog->reject();
  });
  window.findChild<QPushButton*>("SavePictureButton")->click();
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"Далее…", "Отмена"}));
  EXPECT_GT(width, title + 100) << "the title fits";
}

TEST_F(PlotWindowTest, TheLineBreaksAtOutagesAndMarksThem) {
  std::vector<MeasurementRecord> records;
  char time[32];
  int second = 12 * 3600;
  const auto add = [&](int rows) {
    for (int i = 0; i < rows; ++i, second += 3) {
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                    second % 60);
      records.push_back(TimedMeasurement(1, "pX", std::to_string(3 + i % 5 * 0.01) + " ", time, ""));
    }
  };
  add(20);
  second += 63;  // 66 s from the last row to the next
  add(20);
  second += 23 * 60;
  add(10);
  Make(records);
  PlotWindow window(table_);
  window.resize(900, 500);
  window.show();
  window.ResetView();
  const auto gaps_in_line = [&] {
    int gaps = 0;
    QCPGraph* line = window.Plot().graph(0);
    for (int i = 0; i < line->dataCount(); ++i) gaps += std::isnan(line->data()->at(i)->value);
    return gaps;
  };
  const auto bands = [&] {
    int count = 0;
    for (int i = 0; i < window.Plot().itemCount(); ++i) {
      auto* rect = qobject_cast<QCPItemRect*>(window.Plot().item(i));
      count += rect != nullptr && rect->layer()->name() == "background";
    }
    return count;
  };
  EXPECT_EQ(gaps_in_line(), 2);
  EXPECT_EQ(bands(), 2);

  // Rows arriving at the usual rhythm add no break.
  AppendMeasurement(table_, TimedMeasurement(1, "pX", "3.00 ", "12:26:33", ""));
  window.Sync();
  window.ResetView();
  EXPECT_EQ(gaps_in_line(), 2);
  EXPECT_EQ(bands(), 2);
}

TEST_F(PlotWindowTest, SeriesChooserAndPictures) {
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00"),
        TimedMeasurement(1, "pX", "3,70 ", "12:01:00")});
  PlotWindow window(table_);
  window.show();
  EXPECT_EQ(window.DrawnPointCount(), 4);
  window.SetSeriesShown(1, false);  // the temperature
  EXPECT_EQ(window.DrawnPointCount(), 2);
  EXPECT_FALSE(window.Plot().graph(2)->visible());

  // Each format this build offers writes a file of its kind.
  const std::map<QString, std::string> signatures = {
      {".png", "\x89PNG"}, {".pdf", "%PDF"}, {".svg", "<svg"}};
  const std::vector<PictureFormat> formats = PictureFormats();
  ASSERT_EQ(formats.front().extension, ".png");
  for (const PictureFormat& format : formats) {
    SCOPED_TRACE(format.extension.toStdString());
    ASSERT_EQ(signatures.count(format.extension), 1u);
    const std::string path = dir_.File("plot" + format.extension.toStdString());
    window.SavePicture(QString::fromStdString(path));
    EXPECT_NE(test::ReadBytes(path).find(signatures.at(format.extension)), std::string::npos);
  }
  EXPECT_THROW(window.SavePicture(QString::fromStdString(dir_.File("none/plot.png"))),
               std::runtime_error);
}

TEST_F(PlotWindowTest, TheReadoutNamesTheNearestPoint) {
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00", ""),
        TimedMeasurement(1, "pX", "3,70 ", "12:01:00", ""),
        TimedMeasurement(1, "pX", "3,60 ", "12:02:00", ""),
        TimedMeasurement(2, "мВ", "-5.0 ", "12:01:00", "")});
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  PlotWindow window(table_);
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCustomPlot& plot = window.Plot();
  plot.replot();
  // Three pixels right of and two below the drawn point of pX at 12:01.
  const double noon = double(*ParseTrendTime("14.12.24", "12:00:00"));
  const QPointF at = plot.graph(0)->coordsToPixels(plot.graph(0)->data()->at(1)->key, 3.7);
  QTest::mouseMove(&plot, (at + QPointF(3, 2)).toPoint());
  const auto nearest = window.NearestPoint(at + QPointF(3, 2));
  ASSERT_TRUE(nearest.has_value());
  EXPECT_EQ(nearest->series, 0u);
  EXPECT_DOUBLE_EQ(nearest->time, noon + 60);
  EXPECT_DOUBLE_EQ(nearest->value, 3.7);
  EXPECT_EQ(window.ReadoutText(), "Канал 1, pX: 3,7000\n14.12.24 12:01:00");
  // The мВ point at the same moment, on its own axis.
  const QPointF mv = plot.graph(2)->coordsToPixels(plot.graph(2)->data()->at(0)->key, -5);
  QTest::mouseMove(&plot, mv.toPoint());
  EXPECT_EQ(window.ReadoutText(), "Канал 2, мВ: -5,000\n14.12.24 12:01:00");
  // Far from every point: no readout.
  QTest::mouseMove(&plot, QPoint(plot.axisRect()->left() + 2, plot.axisRect()->top() + 2));
  EXPECT_EQ(window.ReadoutText(), "");
  QLocale::setDefault(before);
}

TEST_F(PlotWindowTest, KeysZoomAndPanAndTheViewSaysWhenItStopsFollowing) {
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00", ""),
        TimedMeasurement(1, "pX", "3,70 ", "13:00:00", ""),
        TimedMeasurement(2, "мВ", "  -- ", "12:30:00", "")});
  PlotWindow window(table_);
  window.show();
  QCustomPlot& plot = window.Plot();
  auto* not_following = window.findChild<QLabel*>("NotFollowingLabel");
  ASSERT_NE(not_following, nullptr);
  EXPECT_FALSE(not_following->isVisible());
  // Room after the newest point; the date once in the title, times on the ticks.
  const QCPRange all = plot.xAxis->range();
  EXPECT_GT(all.upper, plot.graph(0)->data()->at(1)->key + 60);
  EXPECT_EQ(plot.xAxis->label(), "Время, 14.12.2024");
  // A series without a single number has no legend entry and no axis.
  EXPECT_EQ(plot.legend->itemCount(), 1);

  const struct {
    Qt::Key key;
    double size;    // of the time range, as a share of the whole
    double centre;  // moved by a share of the whole
  } steps[] = {{Qt::Key_Plus, 0.5, 0},
               {Qt::Key_Right, 0.5, 0.05},
               {Qt::Key_Left, 0.5, 0},
               {Qt::Key_Minus, 1, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    QTest::keyClick(&plot, step.key);
    EXPECT_NEAR(plot.xAxis->range().size(), all.size() * step.size, 1e-6);
    EXPECT_NEAR(plot.xAxis->range().center(), all.center() + all.size() * step.centre, 1e-6);
    EXPECT_TRUE(not_following->isVisible());
  }
  QTest::keyClick(&plot, Qt::Key_Home);
  EXPECT_FALSE(not_following->isVisible());
  EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, all.upper);

  // A hidden series gives up its legend entry and its axis.
  window.SetSeriesShown(0, false);
  EXPECT_EQ(plot.legend->itemCount(), 0);
  EXPECT_FALSE(plot.yAxis->visible());
}

TEST_F(PlotWindowTest, AnEmptyPlotShowsNoDates) {
  Make({});
  PlotWindow window(table_);
  window.show();
  EXPECT_FALSE(window.Plot().xAxis->tickLabels());
  EXPECT_EQ(window.Plot().xAxis->label(), "Время");
  EXPECT_FALSE(window.Plot().legend->visible());
}

// At its default size and on a small screen (a 1024 x 700 screen shown at
// twice the size leaves it about 500 x 340): the time labels stand apart and
// the hint beside the plot is whole, the side panel scrolling when it must.
TEST_F(PlotWindowTest, TimeLabelsAndTheHintFitAtEverySize) {
  std::vector<MeasurementRecord> records;
  char time[32];
  for (int i = 0; i < 60; ++i) {  // one every 10 s
    std::snprintf(time, sizeof time, "12:%02d:%02d", i / 6, i % 6 * 10);
    records.push_back(TimedMeasurement(1, "pX", "3.50 ", time, ""));
  }
  Make(records);
  for (const QSize size : {QSize(1000, 680), QSize(500, 340)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    PlotWindow window(table_);
    window.resize(size);
    window.show();
    QApplication::processEvents();
    window.Plot().replot();
    const QCPAxis& axis = *window.Plot().xAxis;
    const QFontMetrics metrics(axis.tickLabelFont());
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> labels = axis.tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    for (int i = 1; i < ticks.size(); ++i) {
      const double gap = axis.coordToPixel(ticks[i]) - axis.coordToPixel(ticks[i - 1]);
      const int half_widths =
          (metrics.horizontalAdvance(labels[i - 1]) + metrics.horizontalAdvance(labels[i])) / 2;
      EXPECT_GT(gap, half_widths) << labels[i - 1].toStdString() << " / "
                                  << labels[i].toStdString();
    }
    QLabel* hint = nullptr;
    for (QLabel* label : window.findChildren<QLabel*>()) {
      if (label->text().startsWith("Колесо")) hint = label;
    }
    ASSERT_NE(hint, nullptr);
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  }
}

TEST_F(PlotWindowTest, ThePictureHasTheSizeAskedForAndATitle) {
  Make({TimedMeasurement(1, "pX", "3,50 ", "12:00:00"),
        TimedMeasurement(1, "pX", "3,70 ", "12:01:00")});
  PlotWindow window(table_);
  window.show();
  const int elements = window.Plot().plotLayout()->elementCount();
  const std::string path = dir_.File("sized.png");
  window.SavePicture(QString::fromStdString(path));
  QImage picture(QString::fromStdString(path));
  EXPECT_EQ(picture.size(), PlotWindow::kPictureSize);
  window.SavePicture(QString::fromStdString(path), QSize(640, 400));
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(640, 400));
  // The title is the picture's only: the window's layout is as it was.
  EXPECT_EQ(window.Plot().plotLayout()->elementCount(), elements);
  // The title's text, where the build writes SVG (it keeps the text readable).
  for (const PictureFormat& format : PictureFormats()) {
    if (format.extension != ".svg") continue;
    const std::string svg = dir_.File("sized.svg");
    window.SavePicture(QString::fromStdString(svg));
    const std::string text = test::ReadBytes(svg);
    EXPECT_NE(text.find("data.dbf   14.12.24 "), std::string::npos) << text.substr(0, 400);
  }
}

TEST(PictureSizeDialog, ShowsTheLastSizeAndKeepsEachSideInItsRange) {
  test::TestApplication();
  PictureSizeDialog dialog(QSize(1600, 1000), nullptr);
  auto* width = dialog.findChild<QSpinBox*>("PictureWidth");
  auto* height = dialog.findChild<QSpinBox*>("PictureHeight");
  ASSERT_NE(width, nullptr);
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Размер рисунка");
  EXPECT_EQ(dialog.Size(), QSize(1600, 1000));
  width->setValue(50);
  height->setValue(20000);
  EXPECT_EQ(dialog.Size(), QSize(200, 10000));
  width->setValue(800);
  height->setValue(600);
  EXPECT_EQ(dialog.Size(), QSize(800, 600));
}

}  // namespace
}  // namespace ionlog
