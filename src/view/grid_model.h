// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement table as a Qt table model: rows are read on demand from the
// open data file, so a file of any size opens at once. The table's change
// notices become the matching Qt model signals. While the table's view updates
// are suspended, rows appended meanwhile are held back and the view does not
// follow the table's cursor; both catch up when the last suspension ends.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <vector>

#include "export/grid_column.h"

namespace ionlog {

class MeasurementTable;
struct TableChange;

class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The most bytes a cell's text may take when edited (the field's width).
  static constexpr int kMaxBytesRole = Qt::UserRole + 1;

  GridModel(MeasurementTable& table, std::vector<GridColumn> columns, QObject* parent = nullptr);
  ~GridModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Stores an edited remark in its row at once, cut to the field's width
  // without splitting a character; the table's cursor stays where it is.
  // Failures are reported by Failed.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  const std::vector<GridColumn>& Columns() const { return columns_; }
  // The row as the operator knows it: "№ 32, 12:03:40, 7.25 pH".
  QString RowSummary(int row) const;
  // Marks the row deleted in the data file, if the change gate lets it.
  // Throws the table's error.
  void DeleteRow(int row);
  // Asked, with the change in words, before a change of what was stored (a
  // remark that held text changed, a row deleted); false refuses the change.
  // Without a gate every change goes ahead.
  void SetChangeGate(std::function<bool(const QString& change)> gate);
  bool HasChangeGate() const { return static_cast<bool>(change_gate_); }
  // Follows the view's current row with the table's cursor.
  void SetCurrentRow(int row);
  // Shows the rows held back while the view's updates are suspended, with the
  // table's current row (a polled measurement is shown as it arrives).
  void ShowNewRows();

 signals:
  // The view is to show this row as current; -1 when there is none.
  void CurrentRowChanged(int row);
  // The table is about to move, delete or close: the view hands in the edit it
  // holds now (connected directly).
  void EditWanted();
  void Failed(const QString& message);

 private:
  void TableChanged(const TableChange& change);
  void ResetToTable();  // forgets everything the view was told
  void Append(int count);
  void Remove(std::int64_t first, std::int64_t count);
  void ShowCurrentRow();
  bool Bound(int column) const { return field_index_[column] >= 0; }

  MeasurementTable& table_;
  std::function<bool(const QString& change)> change_gate_;
  std::vector<GridColumn> columns_;
  std::vector<int> field_index_;  // per column; -1 when the open table lacks the field
  std::vector<bool> numeric_;     // per column; numbers are right-aligned
  int rows_ = 0;                  // rows the view knows: the first live rows
  int held_ = 0;                  // live rows appended after them, not shown yet
  // While the view is being told of rows the table has removed already, the
  // rows it knows still sit at their former places.
  int removed_first_ = 0;
  int removed_count_ = 0;
  // The view's current row follows the table's while the view is being told
  // of a change, not the other way round.
  bool telling_view_ = false;
};

// Deletes every live row of the open table with the view's updates suspended,
// resuming them on every path. A closed table throws "Operation cannot be
// performed on an inactive dataset". Returns the records cleared, for
// MeasurementTable::Restore.
std::vector<std::uint8_t> ClearRows(MeasurementTable& table);

}  // namespace ionlog
