// The main window's data-file and grid commands: New, Open, Close and Save as
// of the File menu, Clear, Copy and Save of the grid, and what the data files
// ask of the window (title, the setting DB, the program's folder).
#include <QPushButton>
#include <filesystem>

#include "app/main_form.h"
#include "export/file_name.h"
#include "export/gui/clipboard_copy.h"
#include "export/gui/grid_model.h"
#include "export/gui/grid_view.h"
#include "storage/measurement_table.h"

namespace ionlog {
namespace {

constexpr char kDataFileFilter[] = "DBF files (*.dbf)";

}  // namespace

FileDialogRequest TMainForm::DataFileDialog(const char* title) const {
  FileDialogRequest request{title, QString::fromStdString(options_.program_folder),
                            kDataFileFilter};
  const std::filesystem::path db = ToUtf8Path(ini_prop_storage1_.Db());
  std::error_code error;
  if (!db.empty() && std::filesystem::is_regular_file(db, error)) {
    request.folder = QString::fromStdString(db.parent_path().string()) + '/';
  }
  return request;
}

void TMainForm::ANewExecute() {
  Guarded([this] {
    const QString chosen = options_.prompts.save_file_name(this, DataFileDialog("Save file as"));
    if (chosen.isEmpty()) return;
    NewDataFile(*target_dbf_, *this, ReplaceExtension(chosen.toStdString(), ".dbf"));
  });
}

void TMainForm::AOpenExecute() {
  Guarded([this] {
    const QString chosen =
        options_.prompts.open_file_name(this, DataFileDialog("Open existing file"));
    if (chosen.isEmpty()) return;
    OpenDataFile(*target_dbf_, *this, chosen.toStdString());
  });
}

void TMainForm::ACloseExecute() {
  Guarded([this] { CloseDataFile(*target_dbf_); });
}

void TMainForm::ASaveAsExecute() { save_grid_button_->click(); }

void TMainForm::ClearGridClick() {
  Guarded([this] { ClearRows(*target_dbf_); });
}

void TMainForm::CopyGridClick() {
  Guarded([this] { CopyGridToClipboard(*grid_, grid_->DisplayColumns(), *target_dbf_); });
}

void TMainForm::SaveGridClick() {}

void TMainForm::SetWindowTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
}

std::string TMainForm::SettingDb() const { return ini_prop_storage1_.Db(); }

void TMainForm::SetSettingDb(const std::string& path) { ini_prop_storage1_.SetDb(path); }

std::string TMainForm::ProgramFolder() const { return ToNarrowPath(options_.program_folder); }

}  // namespace ionlog
