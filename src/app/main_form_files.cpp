// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's data-file and grid commands: New, Open, Close and Save as
// of the File menu, Clear, Copy and Save of the grid, and what the data files
// ask of the window (title, the setting DB, the program's folder).
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>
#include <utility>

#include "app/clipboard_copy.h"
#include "app/documents_folder.h"
#include "app/main_form.h"
#include "app/recording_status.h"
#include "app/save_as.h"
#include "export/file_name.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "view/grid_model.h"
#include "view/grid_view.h"

namespace ionlog {
namespace {

constexpr char kDataFileFilter[] = "DBF files (*.dbf)";
constexpr int kSavedMessageMs = 15000;  // how long the status bar says where Save as wrote

}  // namespace

QString TMainForm::DataFileFolder() const {
  const std::string& db = ini_prop_storage1_.Db();
  if (!db.empty() && QFileInfo(QString::fromStdString(db)).isFile()) {
    return QString::fromStdString(db.substr(0, db.find_last_of("/\\"))) + '/';
  }
  return QString::fromStdString(options_.program_folder);
}

void TMainForm::ANewExecute() {
  Guarded([this] {
    sddba_.filters = QStringList{kDataFileFilter};
    sddba_.filter_index = 1;
    sddba_.folder = DataFileFolder();
    if (!options_.save_dialog(this, sddba_)) return;
    sddba_.file_name =
        QString::fromStdString(ReplaceExtension(sddba_.file_name.toStdString(), ".dbf"));
    NewDataFile(*target_dbf_, *this, sddba_.file_name.toStdString());
  });
}

void TMainForm::AOpenExecute() {
  Guarded([this] {
    const QString chosen = options_.prompts.open_file_name(
        this, {"Open existing file", DataFileFolder(), kDataFileFilter});
    if (chosen.isEmpty()) return;
    OpenDataFile(*target_dbf_, *this, chosen.toStdString());
  });
}

void TMainForm::ACloseExecute() {
  if (Guarded([this] { CloseDataFile(*target_dbf_); })) SetWindowTitle(kCaption);
}

void TMainForm::ASaveAsExecute() { save_grid_button_->click(); }

void TMainForm::ClearGridClick() {
  const std::int64_t rows = target_dbf_->IsOpen() ? target_dbf_->LiveCount() : 0;
  if (rows > 0 &&
      !ReasonGiven("Очистка таблицы: " + RussianCount(rows, {"строка", "строки", "строк"}) + ".")) {
    return;
  }
  Guarded([&] { ShowClearUndo(ClearRows(*target_dbf_), rows); });
}

void TMainForm::ShowClearUndo(std::vector<std::uint8_t> cleared, std::int64_t rows) {
  cleared_rows_ = rows > 0 ? std::move(cleared) : std::vector<std::uint8_t>();
  clear_undo_label_->setText(
      QString("Таблица очищена: %1.").arg(RussianCount(rows, {"строка", "строки", "строк"})));
  clear_undo_->setVisible(!cleared_rows_.empty());
}

void TMainForm::UndoClearClick() {
  const std::vector<std::uint8_t> cleared = std::exchange(cleared_rows_, {});
  clear_undo_->hide();
  Guarded([&] { target_dbf_->Restore(cleared); });
}

void TMainForm::CopyGridClick() {
  Guarded([this] { CopyGridToClipboard(*grid_, grid_->DisplayColumns(), *target_dbf_); });
}

void TMainForm::SaveGridClick() {
  Guarded([this] {
    const std::string saved = SaveGridAs(this, grid_->DisplayColumns(), *target_dbf_, *this, sddba_,
                                         options_.save_dialog, journal_.get());
    if (!saved.empty()) {
      status_bar1_->showMessage("Saved to " + QString::fromStdString(saved), kSavedMessageMs);
    }
  });
}

void TMainForm::SetWindowTitle(const std::string& title) {
  title_ = title;
  ShowRecording();
  // The file was just opened or made: what its check against its journal
  // found is said once (the file stays open).
  const std::string finding = journal_->TakeFinding();
  if (!finding.empty()) {
    ShowMessage("Файл данных не совпадает со своим журналом изменений (" +
                target_dbf_->Path() + "):\n" + finding);
  }
}

std::string TMainForm::SettingDb() const { return ini_prop_storage1_.Db(); }

void TMainForm::SetSettingDb(const std::string& path) { ini_prop_storage1_.SetDb(path); }

std::string TMainForm::ProgramFolder() const { return ToNarrowPath(options_.program_folder); }

std::string TMainForm::DocumentsFolder() const {
  return ToNarrowPath(DocumentsLocation().toStdString());
}

}  // namespace ionlog
