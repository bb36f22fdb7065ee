// The measurement table as a Qt table model: rows are read on demand from the
// open data file, so a file of any size opens at once. The view learns of
// table changes only while the table's view updates are not suspended.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "export/grid_column.h"

namespace ionlog {

class MeasurementTable;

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
  // without splitting a character. Failures are reported by Failed.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  const std::vector<GridColumn>& Columns() const { return columns_; }
  // Marks the row deleted in the data file. Throws the table's error.
  void DeleteRow(int row);
  // Follows the view's current row with the table's cursor.
  void SetCurrentRow(int row);

 signals:
  // The table's current row after the view was brought up to date; -1 when
  // there is none.
  void CurrentRowChanged(int row);
  void Failed(const QString& message);

 private:
  void Refresh();          // the table observer
  void ResetToTable();     // forgets everything the view was told
  void TakeTableCounts();  // what the view is told matches the table now
  int CurrentTableRow() const;
  bool Bound(int column) const { return field_index_[column] >= 0; }

  MeasurementTable& table_;
  std::vector<GridColumn> columns_;
  std::vector<int> field_index_;  // per column; -1 when the open table lacks the field
  std::vector<bool> numeric_;     // per column; numbers are right-aligned
  // What the view has been told; compared with the table on each refresh.
  bool open_ = false;
  std::string path_;
  int rows_ = 0;
  std::int64_t records_ = 0;
  bool changing_table_ = false;  // our own edits notify the view themselves
};

// Deletes every live row of the open table with the view's updates suspended,
// resuming them on every path. A closed table throws "Operation cannot be
// performed on an inactive dataset".
void ClearRows(MeasurementTable& table);

}  // namespace ionlog
