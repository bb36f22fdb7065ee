// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/journal_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "platform/file_system.h"

namespace ionlog {
namespace {

// The order is shared by the header labels and by the texts array in Fill, so a new column has to
// be added at the same place in all three. kColumns stays last because it serves as the count.
enum Column { kLocal, kUtc, kUser, kEvent, kRecords, kDetails, kReason, kColumns };
constexpr int kDetailsWidth = 240;

// An entry that concerns no record (first of 0 or below) leaves the cell empty; 5 and 5 give "5",
// 5 and 8 give "5-8".
QString RecordsText(const HistoryEntry& entry) {
  if (entry.first <= 0) return {};
  return entry.first == entry.last ? QString::number(entry.first)
                                   : QString("%1-%2").arg(entry.first).arg(entry.last);
}

}  // namespace

JournalWindow::JournalWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("JournalWindow");
  setWindowTitle("Журнал изменений");
  resize(1000, 480);
  auto* layout = new QVBoxLayout(this);
  file_label_ = new QLabel(this);
  file_label_->setObjectName("JournalFileLabel");
  file_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(file_label_);

  auto* filter = new QHBoxLayout;
  // A record number; 0 shows the text given instead.
  const auto record_box = [this, filter](const char* caption, const char* name, const char* zero) {
    filter->addWidget(new QLabel(caption, this));
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    // Qt shows the special text only at the minimum of the range, so the range must begin at 0 for
    // it to appear.
    box->setRange(0, std::numeric_limits<int>::max());
    box->setSpecialValueText(zero);
    filter->addWidget(box);
    return box;
  };
  first_ = record_box("Записи с", "FirstRecord", "всех");
  last_ = record_box("по", "LastRecord", "—");
  auto* all = new QPushButton("Все записи", this);
  all->setObjectName("AllRecordsButton");
  all->setAutoDefault(false);  // Enter in a record box only filters
  filter->addWidget(all);
  filter->addStretch(1);
  layout->addLayout(filter);

  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName("JournalTable");
  table_->setHorizontalHeaderLabels({"Местное время", "UTC", "Пользователь", "Событие", "Запись",
                                     "Было → стало, подробности", "Причина"});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(false);
  layout->addWidget(table_, 1);

  // A last record below the first means that one record.
  const auto refilter = [this] {
    // Raising last_ emits valueChanged and enters this lambda again; the inner call finds the two
    // equal, so it goes no deeper. With 0 and 0 shown, setting first_ to 7 makes the range 7 to 7.
    if (last_->value() < first_->value()) last_->setValue(first_->value());
    Fill();
  };
  connect(first_, &QSpinBox::valueChanged, this, refilter);
  connect(last_, &QSpinBox::valueChanged, this, refilter);
  connect(all, &QPushButton::clicked, this, [this] { ShowRecords(0, 0); });
}

// Replaces the entries held in memory and redraws them. The record boxes are not touched, so a
// range chosen earlier also filters the new file.
void JournalWindow::Load(const std::string& data_file) {
  entries_.clear();
  // The empty name is tested first, so ReadHistory runs only when a file is open.
  const bool found =
      !data_file.empty() &&
      ReadHistory(data_file, [this](const HistoryEntry& entry) { entries_.push_back(entry); });
  const QString name = QString::fromStdString(Utf8FromStoredPath(data_file));
  file_label_->setText(data_file.empty() ? "Файл данных не открыт."
                       : found           ? name
                                         : name + ": журнала изменений нет.");
  Fill();
}

void JournalWindow::ShowRecords(std::int64_t first, std::int64_t last) {
  // With their signals blocked, the boxes can't start refilter between the two assignments, and
  // the table is filled once, by the call below.
  const QSignalBlocker quiet_first(first_);
  const QSignalBlocker quiet_last(last_);
  first_->setValue(static_cast<int>(first));
  // The same rule as in refilter, applied here because that handler is silenced: 7 and 0 become 7
  // to 7.
  last_->setValue(static_cast<int>(std::max(first, last)));
  Fill();
}

// Rebuilds the table from entries_ without reading the file again, so a change of the filter costs
// only the redraw.
void JournalWindow::Fill() {
  const std::int64_t first = first_->value();
  const std::int64_t last = last_->value();
  table_->setRowCount(0);
  for (const HistoryEntry& entry : entries_) {
    // A first record of 0 turns the filter off, whatever last_ holds.
    if (first > 0 && !IsAbout(entry, first, last)) continue;
    const int row = table_->rowCount();
    table_->insertRow(row);
    const QString texts[kColumns] = {QString::fromStdString(entry.local),
                                     QString::fromStdString(entry.utc),
                                     QString::fromStdString(entry.user),
                                     QString::fromStdString(entry.event),
                                     RecordsText(entry),
                                     QString::fromStdString(entry.text),
                                     QString::fromStdString(entry.reason)};
    for (int column = 0; column < kColumns; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setToolTip(texts[column]);
      // The table takes ownership of the item and deletes it when setRowCount(0) drops the rows on
      // the next fill.
      table_->setItem(row, column, item);
    }
  }
  table_->resizeColumnsToContents();
  // A long detail (a file's identity, a copy's source) is cut, whole in its
  // tool tip, so that the reason stays in view.
  table_->setColumnWidth(kDetails, std::min(table_->columnWidth(kDetails), kDetailsWidth));
  table_->scrollToBottom();
}

}  // namespace ionlog
