// SPDX-License-Identifier: GPL-3.0-or-later
// View > «Журнал изменений»: the journal of the current data file as a table
// (local time and UTC, who, what, which record, old -> new, why), all of it or
// only the entries about records A..B.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "records/history.h"

class QLabel;
class QSpinBox;
class QTableWidget;

namespace ionlog {

class JournalWindow : public QDialog {
 public:
  explicit JournalWindow(QWidget* parent = nullptr);

  // Reads the journal of data_file (narrow encoding; empty: no file open).
  void Load(const std::string& data_file);
  // Shows the entries about records first..last; first 0: every entry.
  void ShowRecords(std::int64_t first, std::int64_t last);

  QTableWidget& Table() { return *table_; }

 private:
  void Fill();

  std::vector<HistoryEntry> entries_;
  QLabel* file_label_ = nullptr;
  QSpinBox* first_ = nullptr;
  QSpinBox* last_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace ionlog
