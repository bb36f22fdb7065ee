// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement grid IonRxDBGrid: the table's rows under bold centred
// titles, the current row marked in the row indicator; the operator moves and
// resizes columns, writes remarks, deletes single rows with Ctrl+Delete and
// marks whole rows and ranges of them.
// The grid follows the table's current row to new rows while the operator is
// at the last row (as a log viewer follows its tail) and after a file was
// opened; once the operator moves elsewhere, the current row and the marked
// rows stay where the operator put them while rows arrive, and a new row
// scrolls the grid only when its end is in view. A remark being typed keeps its row in any case: the editor
// hands its text to the table whenever the table is about to move, delete or
// close.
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
  // Whether the current row follows the new rows (the operator is at the last row).
  bool FollowingTail() const { return following_tail_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void FollowTableRow(int row);
  void DeleteCurrentRow();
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
  // The remark as it was before its editor opened, once the editor handed
  // its text in: Escape puts it back.
  QPersistentModelIndex handed_in_;
  QVariant before_edit_;
  bool following_tail_ = true;
  bool following_ = false;       // the grid moves to the table's row, not the operator
  bool deleting_ = false;        // the grid follows the table to the row after a deleted one
  bool end_in_view_ = true;      // the last row was in view before rows arrived
};

}  // namespace ionlog
