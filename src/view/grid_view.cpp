// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/grid_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QValidator>
#include <algorithm>
#include <exception>
#include <utility>

#include "view/grid_model.h"

namespace ionlog {
namespace {

// Refuses an edit that would make the text longer than the field holds.
class Utf8LengthValidator : public QValidator {
 public:
  Utf8LengthValidator(int max_bytes, QObject* parent) : QValidator(parent), max_bytes_(max_bytes) {}
  State validate(QString& input, int&) const override {
    return input.toUtf8().size() <= max_bytes_ ? Acceptable : Invalid;
  }

 private:
  int max_bytes_;
};

// Draws the current cell's focus frame in red and limits the remark editor.
class GridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (option.state & QStyle::State_HasFocus) {
      painter->save();
      painter->setPen(QPen(Qt::red, 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
  }

  // Numbers are never cut short: in a column too narrow for them (five digits
  // of № in its 30 pixels) they are drawn condensed instead.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->displayAlignment & Qt::AlignRight) || option->text.isEmpty()) return;
    const QStyle* style = option->widget != nullptr ? option->widget->style() : nullptr;
    const int margin =
        style != nullptr
            ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, option->widget) + 1
            : 3;
    const int room = option->rect.width() - 2 * margin;
    for (int stretch = 95;
         stretch >= 50 && QFontMetrics(option->font).horizontalAdvance(option->text) > room;
         stretch -= 5) {
      option->font.setStretch(stretch);
    }
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const QVariant max_bytes = index.data(GridModel::kMaxBytesRole);
    if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && max_bytes.isValid()) {
      line->setValidator(new Utf8LengthValidator(max_bytes.toInt(), line));
    }
    return editor;
  }
};

// The row indicator: the grid's narrow first column, with a triangle on the
// current row.
class RowIndicator : public QHeaderView {
 public:
  explicit RowIndicator(QAbstractItemView& view) : QHeaderView(Qt::Vertical, &view), view_(view) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int section) const override {
    QHeaderView::paintSection(painter, rect, section);
    if (section != view_.currentIndex().row()) return;
    const int half = std::max(2, std::min(rect.height(), rect.width()) / 3);
    const QPoint centre = rect.center();
    const QPoint corners[] = {{centre.x() - half / 2, centre.y() - half},
                              {centre.x() - half / 2, centre.y() + half},
                              {centre.x() + half / 2 + 1, centre.y()}};
    painter->save();
    // The section's own painting leaves the painter clipped to nothing.
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(corners, 3);
    painter->restore();
  }

 private:
  QAbstractItemView& view_;
};

// Where Arial Unicode MS is missing, the cells take a condensed face, which
// keeps times and dates inside the narrow columns laid out for it; the titles
// keep the wider one, which wraps them between words only.
QFont GridFont() {
  QFont font;
  font.setFamilies({"Arial Unicode MS", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setPixelSize(11);
  return font;
}

QFont TitleFont() {
  QFont font;
  font.setFamilies({"Arial Unicode MS", "DejaVu Sans"});
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

}  // namespace

GridView::GridView(GridModel& model, QWidget* parent) : QTableView(parent), model_(model) {
  setFont(GridFont());
  setItemDelegate(new GridDelegate(this));
  setModel(&model_);
  // Whole rows, alone or in ranges (Shift, Ctrl, dragging): the plot window
  // marks them and gives their statistics. The current cell stays a cell.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  setWordWrap(false);

  const QFont title_font = TitleFont();
  QHeaderView* titles = horizontalHeader();
  titles->setFont(title_font);
  titles->setSectionsMovable(true);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  titles->setHighlightSections(false);
  // Two lines, so "Размер- ность" and the longer titles wrap inside their width.
  titles->setFixedHeight(2 * QFontMetrics(title_font).lineSpacing() + 8);
  for (int column = 0; column < model_.columnCount(); ++column) {
    setColumnWidth(column, model_.Columns()[column].width);
  }

  auto* indicator = new RowIndicator(*this);
  setVerticalHeader(indicator);
  indicator->setSectionResizeMode(QHeaderView::Fixed);
  indicator->setDefaultSectionSize(QFontMetrics(GridFont()).height() + 4);
  indicator->setFixedWidth(12);

  connect(&model_, &GridModel::CurrentRowChanged, this, &GridView::FollowTableRow);
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { following_tail_ = true; });
  connect(&model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    const QScrollBar* bar = verticalScrollBar();
    end_in_view_ = bar->value() >= bar->maximum();
  });
  connect(&model_, &GridModel::EditWanted, this, &GridView::HandInEdit);
  connect(&model_, &GridModel::Failed, this,
          [this](const QString& message) { ShowError(message); });
}

void GridView::SetPrompts(Prompts prompts) { prompts_ = std::move(prompts); }

std::vector<GridColumn> GridView::DisplayColumns() const {
  std::vector<GridColumn> shown;
  const QHeaderView* titles = horizontalHeader();
  for (int visual = 0; visual < titles->count(); ++visual) {
    const int logical = titles->logicalIndex(visual);
    GridColumn column = model_.Columns()[logical];
    column.width = columnWidth(logical);
    column.visible = !isColumnHidden(logical);
    shown.push_back(std::move(column));
  }
  return shown;
}

std::vector<std::pair<std::int64_t, std::int64_t>> GridView::MarkedRows() const {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    rows.emplace_back(range.top(), range.bottom());
  }
  return rows;
}

void GridView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
    DeleteCurrentRow();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void GridView::DeleteCurrentRow() {
  // The row asked about, wherever rows arriving during the question put it.
  const QPersistentModelIndex chosen = currentIndex();
  if (!chosen.isValid() || !prompts_.confirm) return;
  const QString question = "Delete record?\n\n" + model_.RowSummary(chosen.row());
  if (!prompts_.confirm(this, question) || !chosen.isValid()) return;
  try {
    const QScopedValueRollback deleting(deleting_, true);
    model_.DeleteRow(chosen.row());
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
  following_tail_ = currentIndex().row() == model_.rowCount() - 1;
}

void GridView::mousePressEvent(QMouseEvent* event) {
  first_press_ = last_press_;
  last_press_ = {indexAt(event->position().toPoint()), event->timestamp()};
  QTableView::mousePressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = first_press_.index;
  const bool first_click_here =
      index.isValid() && event->timestamp() >= first_press_.time &&
      event->timestamp() - first_press_.time <= quint64(QApplication::doubleClickInterval());
  if (event->button() != Qt::LeftButton || !first_click_here) {
    QTableView::mouseDoubleClickEvent(event);
    return;
  }
  setCurrentIndex(index);
  if (!edit(index, QAbstractItemView::DoubleClicked, event)) emit doubleClicked(index);
  event->accept();
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  verticalHeader()->viewport()->update();
  if (!current.isValid()) return;
  // The operator's move (or a deletion's): the grid follows the new rows again
  // only from the last row.
  if (!following_) following_tail_ = current.row() == model_.rowCount() - 1;
  model_.SetCurrentRow(current.row());
}

void GridView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QTableView::rowsInserted(parent, start, end);
  // Away from the tail the grid stays put, unless its end was in view.
  if (!following_tail_ && end_in_view_ && state() != QAbstractItemView::EditingState) {
    scrollToBottom();
  }
}

void GridView::HandInEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  // A change that may need the operator's reason is stored only when the
  // operator leaves the row, so that the question comes once, not with every
  // row that arrives while the remark is typed.
  if (model_.HasChangeGate()) return;
  // An editor opens on the current cell and closes when the current cell moves.
  QWidget* editor = indexWidget(currentIndex());
  if (editor == nullptr) return;
  if (handed_in_ != currentIndex()) {
    handed_in_ = currentIndex();
    before_edit_ = currentIndex().data(Qt::EditRole);
  }
  commitData(editor);
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const QPersistentModelIndex handed_in = std::exchange(handed_in_, {});
  QTableView::closeEditor(editor, hint);
  // Escape discards what was typed, also the text handed in meanwhile.
  if (hint == QAbstractItemDelegate::RevertModelCache && handed_in.isValid()) {
    model_.setData(handed_in, before_edit_, Qt::EditRole);
  }
}

void GridView::ShowError(const QString& message) {
  if (prompts_.show_error) prompts_.show_error(this, message);
}

void GridView::FollowTableRow(int row) {
  // The remark being typed keeps its row until the operator leaves it; a row
  // the operator chose away from the tail stays chosen.
  if (row < 0 || state() == QAbstractItemView::EditingState) return;
  // Away from the tail the grid stays where the operator put it while rows
  // arrive (the table moves to the last row for each); it follows the
  // table's other moves (the row after a deleted one, the first row).
  const bool to_tail = row >= model_.rowCount() - 1;
  if (!following_tail_ && !deleting_ && currentIndex().isValid() && to_tail) return;
  const QScopedValueRollback following(following_, true);
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  const QModelIndex target = model_.index(row, column);
  if (currentIndex() != target) {
    // Rows the operator marked stay marked while new rows arrive; a lone
    // marked row is only the cursor and goes with it.
    const QItemSelection marked = selectionModel()->selection();
    const bool marked_rows =
        marked.size() > 1 || (marked.size() == 1 && marked.first().height() > 1);
    selectionModel()->setCurrentIndex(
        target, marked_rows ? QItemSelectionModel::NoUpdate
                            : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  scrollTo(target);
}

}  // namespace ionlog
