// SPDX-License-Identifier: GPL-3.0-or-later
// Rows marked in the grid with the mouse and the keyboard, and the plot
// window's statistics of them; marked rows stay marked while polled rows
// arrive, and the cursor follows them from the last row only.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <cmath>
#include <functional>
#include <set>

#include "storage/measurement_table.h"
#include "support/export_fixtures.h"
#include "support/qt/application.h"
#include "view/grid_model.h"
#include "view/grid_view.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

using test::TimedMeasurement;

class GridSelectionTest : public ::testing::Test {
 public:  // the gestures of the case table reach in
  GridSelectionTest() {
    // pX 1, 2, 4, 8, 16, 32, 64 at 12:00 to 12:06.
    std::vector<MeasurementRecord> records;
    for (int i = 0; i < 7; ++i) {
      records.push_back(TimedMeasurement(1, "pX", std::to_string(1 << i) + ".00 ",
                                         "12:0" + std::to_string(i) + ":00", ""));
    }
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
    model_ = std::make_unique<GridModel>(table_, DefaultGridColumns());
    grid_ = std::make_unique<GridView>(*model_);
    grid_->resize(900, 300);
    grid_->show();
    plot_ = std::make_unique<PlotWindow>(table_);
    QObject::connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, plot_.get(),
                     [this] { plot_->SetSelectedRows(grid_->MarkedRows()); });
  }
  ~GridSelectionTest() override {
    plot_.reset();
    grid_.reset();
    model_.reset();
    table_.Close();
  }

  QPoint CellCentre(int row) const { return grid_->visualRect(model_->index(row, 3)).center(); }
  void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, modifiers, CellCentre(row));
  }
  std::set<std::int64_t> Marked() const {
    std::set<std::int64_t> rows;
    for (const auto& [first, last] : grid_->MarkedRows()) {
      for (std::int64_t row = first; row <= last; ++row) rows.insert(row);
    }
    return rows;
  }

  QApplication& application_ = test::TestApplication();
  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
  std::unique_ptr<GridModel> model_;
  std::unique_ptr<GridView> grid_;
  std::unique_ptr<PlotWindow> plot_;
};

TEST_F(GridSelectionTest, MouseAndKeysMarkWholeRowsAndRanges) {
  struct Case {
    const char* name;
    std::function<void(GridSelectionTest&)> gesture;
    std::set<std::int64_t> rows;
    int current_row;
  };
  const Case cases[] = {
      {"click", [](GridSelectionTest& t) { t.Click(2); }, {2}, 2},
      {"shift+click",
       [](GridSelectionTest& t) {
         t.Click(1);
         t.Click(4, Qt::ShiftModifier);
       },
       {1, 2, 3, 4},
       4},
      {"ctrl+click",
       [](GridSelectionTest& t) {
         t.Click(1);
         t.Click(5, Qt::ControlModifier);
       },
       {1, 5},
       5},
      {"shift+arrows",
       [](GridSelectionTest& t) {
         t.Click(3);
         QTest::keyClick(t.grid_.get(), Qt::Key_Down, Qt::ShiftModifier);
         QTest::keyClick(t.grid_.get(), Qt::Key_Down, Qt::ShiftModifier);
       },
       {3, 4, 5},
       5},
      {"drag",
       [](GridSelectionTest& t) {
         QWidget* viewport = t.grid_->viewport();
         QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, t.CellCentre(0));
         QTest::mouseMove(viewport, t.CellCentre(1));
         QTest::mouseMove(viewport, t.CellCentre(2));
         QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, t.CellCentre(2));
       },
       {0, 1, 2},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid_->clearSelection();
    c.gesture(*this);
    EXPECT_EQ(Marked(), c.rows);
    // The current cell stays a cell of the column clicked, on the table's row.
    EXPECT_EQ(grid_->currentIndex().row(), c.current_row);
    EXPECT_EQ(grid_->currentIndex().column(), 3);
    EXPECT_EQ(table_.RowIndex(), c.current_row);
  }
}

TEST_F(GridSelectionTest, ThePlotGivesTheStatisticsOfTheMarkedRows) {
  Click(1);
  Click(3, Qt::ShiftModifier);
  Click(5, Qt::ControlModifier);
  // Rows 1-3 and 5: 2, 4, 8 and 32 at minutes 1, 2, 3 and 5. By hand: mean
  // 46/4; squared deviations 90.25 + 56.25 + 12.25 + 420.25 = 579, sd =
  // sqrt(579/3); minutes' mean 2.75, co-moment 67.5 over 8.75 for the drift.
  ASSERT_EQ(plot_->Statistics().size(), 1u);
  const SeriesStats& s = plot_->Statistics()[0];
  EXPECT_EQ(s.n, 4);
  EXPECT_DOUBLE_EQ(s.min, 2);
  EXPECT_DOUBLE_EQ(s.max, 32);
  EXPECT_DOUBLE_EQ(s.mean, 11.5);
  EXPECT_NEAR(s.sd, std::sqrt(193.0), 1e-12);
  EXPECT_NEAR(s.slope_per_min, 67.5 / 8.75, 1e-12);
  EXPECT_EQ(FormatTrendTime(s.first), "2024-12-14 12:01:00");
  EXPECT_EQ(FormatTrendTime(s.last), "2024-12-14 12:05:00");
  // Their points are marked: the highlight graph of pX holds four.
  EXPECT_EQ(plot_->Plot().graph(1)->dataCount(), 4);
}

TEST_F(GridSelectionTest, MarkedRowsStayWhilePolledRowsArrive) {
  // A polled row arrives as the worker hands it over: stored while the view's
  // updates are suspended, then shown with the cursor on it.
  const auto poll = [this](const char* value, const char* time) {
    const ViewUpdateSuspension suspended(table_);
    AppendMeasurement(table_, TimedMeasurement(1, "pX", value, time, ""));
    model_->ShowNewRows();
    plot_->Sync();
  };
  Click(1);
  Click(2, Qt::ShiftModifier);
  const double mean = plot_->Statistics().at(0).mean;
  EXPECT_DOUBLE_EQ(mean, 3);
  poll("128.00 ", "12:07:00");
  poll("256.00 ", "12:08:00");
  EXPECT_EQ(Marked(), (std::set<std::int64_t>{1, 2}));
  EXPECT_EQ(grid_->currentIndex().row(), 2) << "away from the last row the cursor stays";
  EXPECT_DOUBLE_EQ(plot_->Statistics().at(0).mean, mean);
  EXPECT_EQ(plot_->Statistics().at(0).n, 2);

  // Marked rows ending at the last row stay while the cursor follows the new rows.
  Click(6);
  Click(8, Qt::ShiftModifier);
  poll("512.00 ", "12:09:00");
  EXPECT_EQ(Marked(), (std::set<std::int64_t>{6, 7, 8}));
  EXPECT_EQ(grid_->currentIndex().row(), 9) << "at the last row the cursor follows";

  // A lone marked row at the end is the cursor's and goes with it.
  Click(9);
  poll("1024.00 ", "12:10:00");
  EXPECT_EQ(Marked(), (std::set<std::int64_t>{10}));
  EXPECT_EQ(plot_->Statistics().at(0).n, 11) << "the statistics of all rows";
}

}  // namespace
}  // namespace ionlog
