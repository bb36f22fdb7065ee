// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement grid IonRxDBGrid: the table's rows under bold centred
// titles, the current row marked in the row indicator; the operator moves and
// resizes columns, writes remarks, deletes single rows with Ctrl+Delete and
// marks whole rows and ranges of them.
// The grid follows the table's current row, except while a remark is typed:
// the editor stays on its row and hands its text to the table whenever the
// table is about to move, delete or close.
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "export/grid_column.h"

namespace ionlog {

class GridModel;

class GridView : public QTableView {
  Q_OBJECT

 public:
  // The owner's question box and error box; without them Ctrl+Delete asks
  // nothing and deletes nothing.
  struct Prompts {
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent, const QString& message)> show_error;
  };

  explicit GridView(GridModel& model, QWidget* parent = nullptr);

  void SetPrompts(Prompts prompts);
  // The columns in the order shown, with their current widths.
  std::vector<GridColumn> DisplayColumns() const;
  // The rows marked (from 0) as first-last ranges, in the order marked.
  std::vector<std::pair<std::int64_t, std::int64_t>> MarkedRows() const;
  // Stores the text of an open remark editor in its row; the editor stays open.
  void HandInEdit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void FollowTableRow(int row);
  void ShowError(const QString& message);

  GridModel& model_;
  Prompts prompts_;
  // The cells under the pointer at the last two presses, and when. A
  // double-click acts on the cell of its first press, also when a row arrived
  // since and the grid scrolled another one under the pointer for the second.
  struct Press {
    QPersistentModelIndex index;
    quint64 time = 0;
  };
  Press first_press_;
  Press last_press_;
};

}  // namespace ionlog
