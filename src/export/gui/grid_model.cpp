/*
 * Serves grid cells straight from the table while remembering the row count, record count and path
 * last announced to the view. The table's observer calls Refresh, which compares these with the
 * table and chooses between inserting rows, repainting and a full reset. ResetToTable also looks
 * up each column's field again, and data, flags and setData rely on that lookup. Edits and
 * deletions made through the model set changing_table_, so Refresh stays out and they notify the
 * view themselves.
 */
#include "export/gui/grid_model.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <climits>
#include <exception>

#include "storage/measurement_table.h"

namespace ionlog {
namespace {

// The longest prefix of text within max_bytes that ends on a character boundary.
std::string Utf8Prefix(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte to be cut; while it continues a character, the cut moves back to
  // that character's start. With a limit of 2, the bytes 61 D0 B6 are cut to 61, not to a broken
  // 61 D0.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Resumes the table's view updates however the suspended operation ends.
class ViewUpdateSuspension {
 public:
  explicit ViewUpdateSuspension(MeasurementTable& table) : table_(table) {
    table_.DisableControls();
  }
  ~ViewUpdateSuspension() { table_.EnableControls(); }
  ViewUpdateSuspension(const ViewUpdateSuspension&) = delete;
  ViewUpdateSuspension& operator=(const ViewUpdateSuspension&) = delete;

 private:
  MeasurementTable& table_;
};

}  // namespace

GridModel::GridModel(MeasurementTable& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      columns_(std::move(columns)),
      field_index_(columns_.size(), -1),
      numeric_(columns_.size(), false) {
  ResetToTable();
  table_.SetObserver([this] { Refresh(); });
}

// The observer holds this model's address, so it must be removed here; the table therefore has to
// outlive the model.
GridModel::~GridModel() { table_.SetObserver(nullptr); }

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !Bound(index.column())) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // While the view's updates are suspended the table may hold fewer rows
      // than the view was last told of.
      if (index.row() >= table_.LiveCount()) return {};
      // Views call this while painting, and an exception must not pass through Qt, so an
      // unreadable cell shows as empty.
      try {
        return QString::fromStdString(table_.RowFieldText(index.row(), field_index_[column]));
      } catch (const std::exception&) {
        return {};
      }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (numeric_[column] ? Qt::AlignRight : Qt::AlignLeft));
    case kMaxBytesRole:
      return table_.Fields()[field_index_[column]].width;
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
  }
  if (section < 0 || section >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(columns_[section].title);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignCenter | Qt::TextWordWrap);
    default:
      return {};
  }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (!columns_[index.column()].read_only && Bound(index.column())) result |= Qt::ItemIsEditable;
  return result;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  if (index.row() >= table_.LiveCount()) return false;
  const int field = field_index_[index.column()];
  const std::string text = Utf8Prefix(value.toString().toStdString(),
                                      static_cast<std::size_t>(table_.Fields()[field].width));
  try {
    // Keeps Refresh from repainting the whole grid for an edit that changes one cell; the old
    // value returns on every way out of the block.
    const QScopedValueRollback changing(changing_table_, true);
    table_.MoveToRow(index.row());
    table_.Edit();
    table_.SetField(table_.Fields()[field].name, text);
    table_.Post();
  } catch (const std::exception& error) {
    // Drops the half-made edit so that the table does not stay in edit mode.
    table_.Cancel();
    emit Failed(QString::fromStdString(error.what()));
    return false;
  }
  emit dataChanged(index, index);
  return true;
}

void GridModel::DeleteRow(int row) {
  if (row < 0 || row >= rows_) return;
  const QScopedValueRollback changing(changing_table_, true);
  // Qt requires this call before the row count changes, and a matching endRemoveRows afterwards,
  // even on failure.
  beginRemoveRows({}, row, row);
  try {
    table_.MoveToRow(row);
    table_.Delete();
  } catch (...) {
    // The announced removal is completed first, as Qt cannot take it back; the reset then reads
    // the true rows from the table.
    --rows_;
    endRemoveRows();
    ResetToTable();
    throw;
  }
  --rows_;
  endRemoveRows();
  // Brings records_ up to date too, so that the next Refresh does not measure against counts from
  // before the deletion.
  TakeTableCounts();
  emit CurrentRowChanged(CurrentTableRow());
}

void GridModel::SetCurrentRow(int row) {
  if (!table_.IsOpen() || row < 0 || row >= table_.LiveCount() || table_.RowIndex() == row) return;
  try {
    const QScopedValueRollback changing(changing_table_, true);
    table_.MoveToRow(row);
  } catch (const std::exception& error) {
    emit Failed(QString::fromStdString(error.what()));
  }
}

void GridModel::TakeTableCounts() {
  open_ = table_.IsOpen();
  path_ = open_ ? table_.Path() : std::string();
  // Qt counts rows in int, so rows beyond INT_MAX are not shown.
  rows_ = open_ ? static_cast<int>(std::min<std::int64_t>(table_.LiveCount(), INT_MAX)) : 0;
  records_ = open_ ? table_.RecordCount() : 0;
}

void GridModel::ResetToTable() {
  beginResetModel();
  TakeTableCounts();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    field_index_[i] = open_ ? table_.FieldIndex(columns_[i].field_name) : -1;
    const FieldKind kind =
        field_index_[i] >= 0 ? table_.Fields()[field_index_[i]].kind : FieldKind::kText;
    numeric_[i] = kind != FieldKind::kText && kind != FieldKind::kLogical &&
                  kind != FieldKind::kDate && kind != FieldKind::kOther;
  }
  endResetModel();
}

void GridModel::Refresh() {
  if (changing_table_) return;
  const bool open = table_.IsOpen();
  if (open != open_ || (open && table_.Path() != path_)) {
    ResetToTable();
  } else if (open) {
    const std::int64_t added_rows = std::min<std::int64_t>(table_.LiveCount(), INT_MAX) - rows_;
    const std::int64_t added_records = table_.RecordCount() - records_;
    // Equal growth of live rows and records is taken as pure appending. Going from 10 rows to 13
    // with 3 more records inserts rows 10 to 12 and repaints 0 to 9; growth that differs ends in a
    // reset.
    if (added_rows > 0 && added_rows == added_records) {
      // Appends only: the rows the view knows are unchanged apart from edits.
      beginInsertRows({}, rows_, static_cast<int>(rows_ + added_rows - 1));
      // rows_ must hold the new count before endInsertRows, because views ask for rowCount from
      // there.
      TakeTableCounts();
      endInsertRows();
      if (rows_ > added_rows) {
        emit dataChanged(index(0, 0),
                         index(static_cast<int>(rows_ - added_rows - 1), columnCount() - 1));
      }
    } else if (added_rows == 0 && added_records == 0) {
      if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    } else {
      ResetToTable();
    }
  }
  emit CurrentRowChanged(CurrentTableRow());
}

int GridModel::CurrentTableRow() const {
  if (!open_ || rows_ == 0) return -1;
  // Past the end (after deletions) the last row stays the current one.
  return static_cast<int>(std::min<std::int64_t>(table_.RowIndex(), rows_ - 1));
}

void ClearRows(MeasurementTable& table) {
  // Declared before First so that its destructor resumes updates even when First or Delete throws.
  // The loop has no step of its own: it relies on Delete to bring the cursor to the next live row
  // or the end.
  const ViewUpdateSuspension suspended(table);
  table.First();
  while (!table.Eof()) table.Delete();
}

}  // namespace ionlog
