// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's device side: polling by Timer1, the one-shot operations,
// and the requests of the workers carried out on the GUI thread.
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <algorithm>

#include "app/interval_spin_edit.h"
#include "app/main_form.h"
#include "app/mode_form.h"
#include "app/popup_combo_box.h"
#include "app/qt_worker_host.h"
#include "device/device_operations.h"
#include "device/ion_rs_thread.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "view/grid_model.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

constexpr int kBaud = 9600;
constexpr int kPortNameLimit = 255;
constexpr int kProgressStep = 10;

// The separators of the user's regional settings, for the measurement texts.
LocaleSeparators SystemSeparators() {
  const QLocale locale = QLocale::system();
  LocaleSeparators separators;
  separators.decimal = locale.decimalPoint().toStdString();
  for (const QChar c : locale.timeFormat(QLocale::ShortFormat)) {
    if (!c.isLetter() && !c.isSpace() && c != u'\'') {
      separators.time = QString(c).toStdString();
      break;
    }
  }
  return separators;
}

}  // namespace

bool TMainForm::WorkersAlive() {
  std::erase_if(workers_, [](const auto& entry) { return entry.second->Ended(); });
  return !workers_.empty();
}

void TMainForm::Adopt(std::shared_ptr<TIonRSThread> worker) {
  if (worker) workers_[worker->Id()] = worker;
  current_worker_ = std::move(worker);
}

void TMainForm::StartDeviceWorker(bool start_parked, DeviceCommand command) {
  const std::string port = port_combo_box_->currentText().left(kPortNameLimit).toStdString();
  WorkerOptions options;
  options.separators = SystemSeparators();
  if (command == DeviceCommand::ReadMeasurement) {
    journal_->SetSource("poll");
    journal_->Note("polling_started",
                   {{"port", port}, {"interval", interval_spin_edit_->TypedSeconds()}});
  } else if (command == DeviceCommand::ReadNotebook) {
    journal_->SetSource("notebook");
    journal_->Note("notebook_download_started", {{"port", port}});
  } else if (command == DeviceCommand::ClearNotebook) {
    journal_->Note("notebook_clear_sent", {{"port", port}});
  }
  Adopt(TIonRSThread::StartWorker(*worker_host_, start_parked, kBaud, port, command,
                                  std::move(options)));
}

void TMainForm::StartSetCommand(DeviceCommand command, std::uint8_t parameter) {
  if (settings_worker_ == nullptr) return;
  // A selection made while an earlier one still runs waits for it on the port.
  if (auto worker = settings_worker_->StartSetCommand(command, parameter)) Adopt(std::move(worker));
}

void TMainForm::EnsureDataFile() {
  if (!target_dbf_->IsOpen()) NewDataFile(*target_dbf_, *this, "");
}

void TMainForm::StartButtonClick() {
  dev_mode_button_->setEnabled(false);
  if (!Guarded([this] { EnsureDataFile(); })) {
    dev_mode_button_->setEnabled(true);
    return;
  }
  ShowStatus(" ");  // what an earlier run said of its link is not this run's
  StartDeviceWorker(true, DeviceCommand::ReadMeasurement);
  timer1_.start();
  polling_worker_ = current_worker_ ? current_worker_->Id() : 0;
  recording_.Start(QTime::currentTime(), interval_spin_edit_->TypedSeconds());
  ShowRecording();
}

void TMainForm::StopButtonClick() {
  timer1_.stop();
  journal_->Note("polling_stopped");
  if (current_worker_) current_worker_->Stop();
  if (recording_.Recording()) {
    recording_.Stop();
    // What the run said of its link (a meter not answering) is over with it.
    ShowStatus(kClearedStatus);
    ShowRecording();
  }
}

void TMainForm::IntervalSpinEditChange() {
  // Setting the interval restarts a running timer, so it counts from now.
  timer1_.setInterval(interval_spin_edit_->TypedSeconds() * 1000);
  recording_.SetInterval(interval_spin_edit_->TypedSeconds());
  if (recording_.Recording()) ShowRecording();
}

void TMainForm::Timer1Timer() {
  if (current_worker_ && current_worker_->Parked()) current_worker_->Resume();
}

void TMainForm::DevModeButtonClick() { StartDeviceWorker(false, DeviceCommand::ReadSettings); }

void TMainForm::GetNoteButtonClick() {
  for (QPushButton* button : {dev_mode_button_, start_button_, get_note_button_}) {
    button->setEnabled(false);
  }
  if (!Guarded([this] { EnsureDataFile(); })) {
    for (QPushButton* button : {dev_mode_button_, start_button_, get_note_button_}) {
      button->setEnabled(true);
    }
    return;
  }
  notebook_records_ = 0;
  StartDeviceWorker(false, DeviceCommand::ReadNotebook);
}

void TMainForm::ClearNoteButtonClick() {
  // The meter's memory is erased for good: the operator confirms first.
  QString question =
      "Стереть блокнот прибора?\n\nЗаписи в памяти прибора будут удалены безвозвратно.";
  if (notebook_records_) {
    question += "\nПри последнем считывании в блокноте было " +
                RussianCount(*notebook_records_, {"запись", "записи", "записей"}) + ".";
  } else {
    question += "\nСколько в нём записей, неизвестно: «Блокнот» считает их в таблицу.";
  }
  if (!options_.prompts.confirm(this, question)) return;
  if (!Guarded([this] { EnsureDataFile(); })) return;
  notebook_records_.reset();
  StartDeviceWorker(false, DeviceCommand::ClearNotebook);
}

void TMainForm::AppendMeasurement(const MeasurementRecord& record, bool show_row) {
  MeasurementRecord stored = record;
  stored.note = NoteOfNewRow(record.note);
  ionlog::AppendMeasurement(*target_dbf_, stored);
  if (!show_row && notebook_records_) ++*notebook_records_;
  if (show_row && recording_.Recording()) {
    if (recording_.MeterSilent()) journal_->Note("link_back", {{"status", "row stored"}});
    recording_.RowStored();
    ShowRecording();
  }
  // The plot follows every stored row, also while the grid is frozen.
  if (plot_window_ != nullptr) plot_window_->Sync();
  // The grid, frozen by the lock, shows the new row as its current row.
  if (show_row) ion_datasource_->ShowNewRows();
}

void TMainForm::ActivityIndicator(bool red) { SetActivityRed(red); }

void TMainForm::ShowProgress() {
  status_progress_bar_->setValue(0);
  status_progress_bar_->show();
  status_progress_bar_->raise();
}

void TMainForm::ProgressStep() {
  status_progress_bar_->setValue(
      std::min(status_progress_bar_->value() + kProgressStep, status_progress_bar_->maximum()));
}

void TMainForm::HideProgress() {
  status_progress_bar_->setValue(0);
  status_progress_bar_->hide();
}

void TMainForm::ShowMessage(const std::string& text) {
  options_.prompts.inform(this, QString::fromStdString(text));
}

void TMainForm::ShowSettingsDialog(const SettingsDialogContents& contents,
                                   TIonRSThread& settings_worker) {
  mode_form_->Fill(contents);
  meter_settings_ = contents;
  settings_worker_ = &settings_worker;
  options_.prompts.exec_dialog(*mode_form_);
  settings_worker_ = nullptr;
}

void TMainForm::RefreshSettingsDialog(const SettingsDialogContents& contents) {
  NoteSettingsChanges(contents);
  mode_form_->Fill(contents);
  mode_form_->repaint();
}

// The program ends as after a close: the settings are written now, the data
// file is closed with the window.
void TMainForm::RequestApplicationEnd() {
  SaveSettings();
  options_.end_application();
}

void TMainForm::WorkerEnded(std::uint64_t worker_id) {
  if (current_worker_ && current_worker_->Id() == worker_id) current_worker_.reset();
  if (worker_id == polling_worker_ && recording_.Recording()) {
    recording_.Stop();
    ShowRecording();
  }
  if (closing_) QTimer::singleShot(0, this, &TMainForm::close);
}

}  // namespace ionlog
