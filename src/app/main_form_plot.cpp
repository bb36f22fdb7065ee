// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's View menu: the plot window, kept up to date with the
// table and the grid's selection.
#include <QItemSelectionModel>

#include "app/main_form.h"
#include "app/window_placement.h"
#include "view/grid_model.h"
#include "view/grid_view.h"
#include "view/plot_window.h"

namespace ionlog {

void TMainForm::APlotExecute() {
  if (plot_window_ == nullptr) {
    plot_window_ = new PlotWindow(*target_dbf_, this);
    // Whatever the grid learns of the table (another file, deleted rows, a
    // refresh after rows were stored) the plot learns too; another file, even
    // under the same name, is read anew.
    connect(ion_datasource_, &GridModel::modelReset, plot_window_, &PlotWindow::Reload);
    connect(ion_datasource_, &GridModel::rowsInserted, plot_window_, &PlotWindow::Sync);
    connect(ion_datasource_, &GridModel::rowsRemoved, plot_window_, &PlotWindow::Sync);
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, plot_window_,
            [this] { plot_window_->SetSelectedRows(grid_->MarkedRows()); });
    plot_window_->SetSelectedRows(grid_->MarkedRows());  // rows marked before it opened
  }
  plot_window_->Sync();
  const bool first_showing = !plot_window_->testAttribute(Qt::WA_Moved);
  plot_window_->show();
  if (first_showing) {
    // A little below and right of the main window, wholly on the screen.
    plot_window_->setGeometry(
        OntoNearestScreen(QRect(geometry().topLeft() + QPoint(40, 40), plot_window_->size()),
                          AvailableScreenAreas(), WindowFrame(*plot_window_)));
  }
  plot_window_->raise();
  plot_window_->activateWindow();
}

}  // namespace ionlog
