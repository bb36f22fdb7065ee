// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings and ports: restore at the first showing, save at
// the close, the port list shared by the selector and the Ports menu.
#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/main_form.h"
#include "app/popup_combo_box.h"
#include "app/window_placement.h"
#include "device/port_discovery.h"
#include "device/virtual_port.h"
#include "files/data_file_controller.h"
#include "storage/data_files.h"

namespace ionlog {

void TMainForm::RestoreSettings() {
  ini_prop_storage1_.Restore();
  setGeometry(OntoNearestScreen(WithStoredBounds(geometry(), ini_prop_storage1_.Bounds()),
                                AvailableScreenAreas(), WindowFrame(*this)));
  // Before the data file opens, so that its undelivered rows go out first.
  const PublishSettings publish = ReadPublishSettings(options_.ini_path);
  AskPublishPassword(publish);
  ApplyPublishSettings(publish);
  ApplyRecordsSettings(ReadRecordsSettings(options_.ini_path));
  IniPropStorage1RestoreProperties();
  // Publishing was turned on before the file opened: its journal hears it now.
  if (publishing_on_) NotePublishing(publish);
}

void TMainForm::IniPropStorage1RestoreProperties() {
  Guarded([this] { OpenDataFile(*target_dbf_, *this, ini_prop_storage1_.Db()); });
  RefreshPortList();
  const QString port = QString::fromStdString(ini_prop_storage1_.ComPort());
  const int index = port_combo_box_->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) {
    port_combo_box_->setCurrentIndex(port_combo_box_->count() > 0 ? 0 : -1);
  } else {
    port_combo_box_->setCurrentIndex(index);
    CheckPortItem(port);
  }
  PortComboBoxCloseUp();
}

void TMainForm::IniPropStorage1SavingProperties() {
  ini_prop_storage1_.SetComPort(port_combo_box_->currentText().toStdString());
}

void TMainForm::RefreshPortList() {
  std::vector<std::string> names = NaturalPortOrder(
      options_.ports.names(), options_.ports.min_length, options_.ports.max_length);
  for (std::string& name : VirtualPortNames()) names.push_back(std::move(name));
  for (QAction* item : port_items_->actions()) delete item;
  port_combo_box_->clear();
  for (const std::string& name : names) {
    const QString caption = QString::fromStdString(name);
    port_combo_box_->addItem(caption);
    QAction* item = m_ports_->addAction(caption);
    item->setCheckable(true);
    port_items_->addAction(item);
  }
  // The caller chooses the selection.
  port_combo_box_->setCurrentIndex(-1);
}

void TMainForm::MIRefreshPClick() {
  RefreshPortList();
  if (port_combo_box_->count() > 0) port_combo_box_->setCurrentIndex(0);
  PortComboBoxCloseUp();
}

void TMainForm::PortComboBoxCloseUp() {
  const QString text = port_combo_box_->currentText();
  if (!text.isEmpty()) CheckPortItem(text);
}

void TMainForm::PortMenuItemClick(QAction* item) {
  item->setChecked(true);
  port_combo_box_->setCurrentIndex(
      port_combo_box_->findText(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TMainForm::CheckPortItem(const QString& caption) {
  for (QAction* item : port_items_->actions()) {
    if (item->text() == caption) item->setChecked(true);
  }
}

}  // namespace ionlog
