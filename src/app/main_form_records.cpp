// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's lab records: the sample field «Образец», whose text goes
// with every row stored while it is set; the Records menu with its two
// settings; the reason asked for a change of what was stored; View >
// «Журнал изменений»; and the window's own events in the journal (the meter's
// mode, unit and channel changed, the link lost and back, publishing on and off).
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

#include "app/journal_window.h"
#include "app/main_form.h"
#include "app/placed_label.h"
#include "app/top_panel.h"
#include "records/table_journal.h"
#include "storage/measurement_table.h"
#include "view/grid_model.h"

namespace ionlog {
namespace {

// So that a notebook row's remark and the sample stay within the field's
// 255 bytes, whatever the letters.
constexpr int kSampleMaxLength = 64;

}  // namespace

void TMainForm::BuildSampleField() {
  // Right of the port on the first row; on a narrow window in the row below,
  // after the port and the interval.
  QLabel* label = MakeLabel(top_panel_, "SampleLabel", "Образец", 600, 14);
  sample_edit_ = new QLineEdit(top_panel_);
  sample_edit_->setObjectName("SampleEdit");
  sample_edit_->setGeometry(656, 8, 150, 25);
  sample_edit_->setMaxLength(kSampleMaxLength);
  sample_edit_->setToolTip(
      "Образец, к которому относятся новые строки; записывается в журнал "
      "изменений с каждой строкой");
  top_panel_->AddMovable(label, {300, 78}, 1);
  top_panel_->AddMovable(sample_edit_, {356, 72}, 1);
  connect(sample_edit_, &QLineEdit::textChanged, this,
          [this](const QString& text) { journal_->SetSample(text.trimmed().toStdString()); });
}

void TMainForm::BuildRecordsMenu() {
  QMenu* menu = menuBar()->addMenu("&Records");
  menu->setObjectName("MRecords");
  sample_in_remark_item_ = menu->addAction("Образец в пояснения новых строк");
  sample_in_remark_item_->setObjectName("MISampleInRemark");
  ask_reason_item_ = menu->addAction("Спрашивать причину изменений");
  ask_reason_item_->setObjectName("MIAskReason");
  for (QAction* item : {sample_in_remark_item_, ask_reason_item_}) {
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this] {
      ChangeRecordsSettings({sample_in_remark_item_->isChecked(), ask_reason_item_->isChecked()});
    });
  }
}

void TMainForm::ChangeRecordsSettings(const RecordsSettings& settings) {
  Guarded([&] { WriteRecordsSettings(options_.ini_path, settings); });
  ApplyRecordsSettings(settings);
}

void TMainForm::ApplyRecordsSettings(const RecordsSettings& settings) {
  records_ = settings;
  sample_in_remark_item_->setChecked(settings.sample_in_remark);
  ask_reason_item_->setChecked(settings.ask_reason);
  ion_datasource_->SetChangeGate(
      settings.ask_reason ? std::function<bool(const QString&)>(
                                [this](const QString& change) { return ReasonGiven(change); })
                          : nullptr);
}

bool TMainForm::ReasonGiven(const QString& change) {
  if (!records_.ask_reason) return true;
  const QString reason = options_.prompts.ask_reason(this, change).trimmed();
  if (reason.isEmpty()) return false;
  journal_->SetReason(reason.toStdString());
  // The change follows at once, in this same call; a reason it did not take
  // (its write failed) must not go with a later change.
  QTimer::singleShot(0, this, [this] { journal_->SetReason({}); });
  return true;
}

std::string TMainForm::NoteOfNewRow(const std::string& note) const {
  const std::string sample = sample_edit_->text().trimmed().toStdString();
  if (!records_.sample_in_remark || sample.empty()) return note;
  // A polled row's remark is blanks, a notebook row's "Блокнот N".
  const bool blank = note.find_first_not_of(' ') == std::string::npos;
  return blank ? sample : note + " " + sample;
}

void TMainForm::AJournalExecute() {
  journal_->Flush();
  if (journal_window_ == nullptr) journal_window_ = new JournalWindow(this);
  journal_window_->Load(target_dbf_->IsOpen() ? target_dbf_->Path() : std::string());
  journal_window_->ShowRecords(0, 0);
  journal_window_->show();
  journal_window_->raise();
}

void TMainForm::RowHistoryExecute(int row) {
  std::int64_t record = 0;
  if (!Guarded([&] { record = target_dbf_->RecordOfRow(row); })) return;
  AJournalExecute();
  journal_window_->ShowRecords(record, record);
}

void TMainForm::NoteSettingsChanges(const SettingsDialogContents& now) {
  if (meter_settings_) {
    const SettingsDialogContents& before = *meter_settings_;
    if (before.mode_text != now.mode_text) {
      journal_->Note("mode_changed", {{"old", before.mode_text}, {"new", now.mode_text}});
    }
    if (before.unit_text != now.unit_text) {
      journal_->Note("unit_changed", {{"old", before.unit_text}, {"new", now.unit_text}});
    }
    if (before.chan_text != now.chan_text) {
      journal_->Note("channel_changed", {{"old", before.chan_text}, {"new", now.chan_text}});
    }
  }
  meter_settings_ = now;
}

void TMainForm::NotePublishing(const PublishSettings& settings) {
  publishing_on_ = settings.enabled;
  if (settings.enabled) {
    journal_->Note("publishing_on", {{"url", settings.url}, {"bench", settings.bench}});
  } else {
    journal_->Note("publishing_off");
  }
}

}  // namespace ionlog
