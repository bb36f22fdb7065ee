// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/grid_model.h"

#include <QScopedValueRollback>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "common/measurement_fields.h"
#include "common/measurement_record.h"
#include "storage/measurement_table.h"

namespace ionlog {
namespace {

// The longest prefix of text within max_bytes that ends on a character boundary.
std::string Utf8Prefix(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The text is longer than max_bytes, so text[end] exists: it is the first byte cut off. While
  // that is a continuation byte the cut would split a character. "aé" (61 C3 A9) cut to 2 bytes
  // steps back from A9 to C3 and keeps "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Qt counts rows in int, the table in 64 bits; larger counts stop at INT_MAX.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

}  // namespace

// columns_ is declared before field_index_ and numeric_, so it is already filled when their sizes
// are taken from it.
GridModel::GridModel(MeasurementTable& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      columns_(std::move(columns)),
      field_index_(columns_.size(), -1),
      numeric_(columns_.size(), false) {
  ResetToTable();
  table_.SetObserver([this](const TableChange& change) { TableChanged(change); },
                     [this] { emit EditWanted(); });
}

// Both observers capture this, so they must be gone before the model is; the table has to outlive
// the model.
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
    case Qt::EditRole: {
      // Maps the view's row to the table's while Remove announces a removal. With rows 3 and 4
      // going, view row 6 reads table row 4, and rows 3 and 4 read as empty. At other times
      // removed_count_ is 0 and the row stays as it is.
      int row = index.row();
      if (row >= removed_first_ + removed_count_) {
        row -= removed_count_;
      } else if (row >= removed_first_) {
        return {};
      }
      // A row that cannot be read shows as an empty cell; the exception must not pass through Qt's
      // painting code.
      try {
        return QString::fromStdString(table_.RowFieldText(row, field_index_[column]));
      } catch (const std::exception&) {
        return {};
      }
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
  // The empty text keeps the row indicator blank, where Qt's default would number the rows.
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
  if (index.row() >= rows_) return false;
  const int field = field_index_[index.column()];
  // Cut before the comparison below, so that typing beyond the field's width alone counts as
  // unchanged.
  const std::string text = Utf8Prefix(value.toString().toStdString(),
                                      static_cast<std::size_t>(table_.Fields()[field].width));
  try {
    // An edit handed in again unchanged writes nothing.
    const std::string stored = table_.RowFieldText(index.row(), field);
    if (stored == text) return true;
    // Filling an empty field needs no consent; only replacing stored text asks the gate. No
    // dataChanged is emitted here: the view is told through TableChanged when the table reports
    // kRowChanged.
    if (change_gate_ && !stored.empty() &&
        !change_gate_(QString("Изменение пояснения (%1):\n«%2» → «%3»")
                          .arg(RowSummary(index.row()), QString::fromStdString(stored),
                               QString::fromStdString(text)))) {
      return false;
    }
    table_.SetRowField(index.row(), table_.Fields()[field].name, text);
  } catch (const std::exception& error) {
    emit Failed(QString::fromStdString(error.what()));
    return false;
  }
  return true;
}

QString GridModel::RowSummary(int row) const {
  const auto text = [&](std::string_view field) {
    const int position = table_.FieldIndex(field);
    if (position < 0 || row < 0 || row >= rows_) return QString();
    try {
      return QString::fromStdString(table_.RowFieldText(row, position));
    } catch (const std::exception&) {
      return QString();
    }
  };
  const QString n = text(RowNumberFieldName());
  // Missing or unreadable parts come out empty and are dropped, so a row without number and unit
  // reads "12:03:40, 7.25".
  QStringList parts = {n.isEmpty() ? QString() : "№ " + n,
                       text(MeasurementFieldName(&MeasurementRecord::time)),
                       (text(MeasurementFieldName(&MeasurementRecord::value)) + ' ' +
                        text(MeasurementFieldName(&MeasurementRecord::unit)))
                           .trimmed()};
  parts.removeAll(QString());
  return parts.join(", ");
}

void GridModel::SetChangeGate(std::function<bool(const QString& change)> gate) {
  change_gate_ = std::move(gate);
}

void GridModel::DeleteRow(int row) {
  if (row < 0 || row >= rows_) return;
  if (change_gate_ && !change_gate_("Удаление строки: " + RowSummary(row))) return;
  // Delete takes no row, so the cursor goes there first. rows_ is left alone here; it changes in
  // Remove, on the table's notice.
  table_.MoveToRow(row);
  table_.Delete();
}

void GridModel::SetCurrentRow(int row) {
  // While TableChanged runs, the view's new current row comes back here; without the telling_view_
  // test it would move the table's cursor in the middle of a notice.
  if (telling_view_ || !table_.IsOpen() || row < 0 || row >= rows_ || table_.RowIndex() == row)
    return;
  try {
    table_.MoveToRow(row);
  } catch (const std::exception& error) {
    emit Failed(QString::fromStdString(error.what()));
  }
}

void GridModel::ShowNewRows() {
  // The rows come first: ShowCurrentRow limits the cursor to the rows the view knows, so a cursor
  // on a new row would otherwise land on the old last one. held_ is zeroed before the signals go
  // out, so a nested call cannot add the rows twice.
  Append(std::exchange(held_, 0));
  ShowCurrentRow();
}

void GridModel::TableChanged(const TableChange& change) {
  // The rollback restores the former value, so a notice nested in another leaves the flag set for
  // the outer one.
  const QScopedValueRollback telling(telling_view_, true);
  switch (change.kind) {
    case TableChange::Kind::kReset:
      ResetToTable();
      if (!table_.ControlsDisabled()) ShowCurrentRow();
      break;
    case TableChange::Kind::kRowsAppended:
      if (table_.ControlsDisabled()) {
        held_ += ClampToInt(change.count);
      } else {
        Append(ClampToInt(change.count));
      }
      break;
    case TableChange::Kind::kRowChanged:
      // A held-back row is unknown to the view and must not be announced; its text is read once it
      // is shown.
      if (change.first < rows_) {
        const int row = static_cast<int>(change.first);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      }
      break;
    case TableChange::Kind::kRowsRemoved:
      // Passed on even during a suspension, since the shown rows would otherwise read the wrong
      // table rows.
      Remove(change.first, change.count);
      break;
    case TableChange::Kind::kCursorMoved:
      if (!table_.ControlsDisabled()) ShowCurrentRow();
      break;
    case TableChange::Kind::kResumed:
      ShowNewRows();
      break;
  }
}

void GridModel::Append(int count) {
  count = std::min(count, INT_MAX - rows_);
  if (count <= 0) return;
  // Qt takes the last row inclusively: 3 rows after 10 are 10 to 12. rows_ may change only between
  // begin and end.
  beginInsertRows({}, rows_, rows_ + count - 1);
  rows_ += count;
  endInsertRows();
}

// Splits the range between shown and held-back rows. With 10 shown and 3 held, removing 4 from row
// 8 gives end 12: 2 come off held_, leaving 1, and view rows 8 and 9 go, leaving 8.
void GridModel::Remove(std::int64_t first, std::int64_t count) {
  const std::int64_t end = first + count;
  const int shown = rows_;
  // Rows held back sit behind the shown ones.
  const std::int64_t held_removed = end - std::max<std::int64_t>(first, shown);
  if (held_removed > 0) held_ -= ClampToInt(std::min<std::int64_t>(held_removed, held_));
  if (first < shown) {
    const int last = static_cast<int>(std::min<std::int64_t>(end, shown)) - 1;
    // Set before beginRemoveRows, whose signal lets the view read cells at their former rows, and
    // cleared before endRemoveRows, when view and table rows match again.
    removed_first_ = static_cast<int>(first);
    removed_count_ = last - removed_first_ + 1;
    beginRemoveRows({}, removed_first_, last);
    rows_ -= removed_count_;
    removed_count_ = 0;
    endRemoveRows();
  }
}

void GridModel::ResetToTable() {
  beginResetModel();
  const bool open = table_.IsOpen();
  rows_ = open ? ClampToInt(table_.LiveCount()) : 0;
  // The live count already includes the rows held back, so keeping held_ would add them a second
  // time.
  held_ = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    field_index_[i] = open ? table_.FieldIndex(columns_[i].field_name) : -1;
    // A column without its field counts as text and is left-aligned.
    const FieldKind kind =
        field_index_[i] >= 0 ? table_.Fields()[field_index_[i]].kind : FieldKind::kText;
    numeric_[i] = kind != FieldKind::kText && kind != FieldKind::kLogical &&
                  kind != FieldKind::kDate && kind != FieldKind::kOther;
  }
  endResetModel();
}

void GridModel::ShowCurrentRow() {
  // Also keeps the clamp below from getting an upper bound of -1, under its lower one.
  if (rows_ == 0) {
    emit CurrentRowChanged(-1);
    return;
  }
  // Past the end (after deletions) the last row stays the current one.
  emit CurrentRowChanged(
      static_cast<int>(std::clamp<std::int64_t>(table_.RowIndex(), 0, rows_ - 1)));
}

std::vector<std::uint8_t> ClearRows(MeasurementTable& table) {
  // The result is made before the suspension ends.
  const ViewUpdateSuspension suspended(table);
  return table.DeleteAll();
}

}  // namespace ionlog
