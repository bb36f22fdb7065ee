// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mode_form.h"

#include <QLabel>

#include "app/placed_label.h"
#include "app/popup_combo_box.h"

namespace ionlog {
namespace {

// Builds the dialog that shows the meter's settings and turns a closed list into a set command.
// Fill loads the lists from the given contents; the ClosedUp signal of each list leads to its
// CloseUp method, which reads the selection through the matching Parameter method and passes it to
// the starter given at construction. Only ClosedUp is connected, not a change of index, so
// refilling the lists from code sends nothing back to the meter.
PopupComboBox* MakeList(QWidget* parent, const char* name, int left, int top, int width) {
  auto* list = new PopupComboBox(parent);
  list->setObjectName(name);
  list->setGeometry(left, top, width, 28);
  return list;
}

}  // namespace

TModeForm::TModeForm(SetCommandStarter start_set_command, QWidget* parent)
    : QDialog(parent), start_set_command_(std::move(start_set_command)) {
  setObjectName("ModeForm");
  setWindowTitle("Режим/ Размерность/ Канал");
  setFixedSize(299, 184);
  setModal(true);

  works_number_label_ = MakeLabel(this, "works_number_Label", "Заводской номер прибора", 16, 16);
  // The label was sized to its first caption; Fill replaces the text without resizing, so the
  // width is set here.
  works_number_label_->resize(232, works_number_label_->height());
  MakeLabel(this, "ModeLabel", "Режим", 16, 56);
  mode_combo_box_ = MakeList(this, "ModeComboBox", 104, 48, 176);
  mode_combo_box_->addItem(QString());
  MakeLabel(this, "UnitLabel", "Размерность", 16, 96);
  unit_combo_box_ = MakeList(this, "UnitComboBox", 104, 88, 176);
  MakeLabel(this, "ChanLabel", "Канал", 16, 142);
  chan_combo_box_ = MakeList(this, "ChanComboBox", 104, 136, 83);
  chan_combo_box_->addItems({"1", "2", "3", "4", "5"});

  connect(mode_combo_box_, &PopupComboBox::ClosedUp, this, &TModeForm::ModeComboBoxCloseUp);
  connect(unit_combo_box_, &PopupComboBox::ClosedUp, this, &TModeForm::UnitComboBoxCloseUp);
  connect(chan_combo_box_, &PopupComboBox::ClosedUp, this, &TModeForm::ChanComboBoxCloseUp);
}

void TModeForm::Fill(const SettingsDialogContents& contents) {
  mode_combo_box_->clear();
  for (const ModeItem& mode : contents.modes) {
    mode_combo_box_->addItem(QString::fromStdString(mode.text), mode.value);
  }
  // Set after the items are in, since clear() drops the selection; an index of -1 leaves the list
  // without one.
  mode_combo_box_->setCurrentIndex(contents.mode_index);

  // findText gives -1 for a text outside "1" to "5"; ChanParameter is then 0 and no channel is
  // sent.
  chan_combo_box_->setCurrentIndex(
      chan_combo_box_->findText(QString::fromStdString(contents.chan_text)));

  unit_combo_box_->clear();
  for (const UnitItem& unit : contents.units) {
    unit_combo_box_->addItem(QString::fromStdString(unit.text), unit.code);
  }
  unit_combo_box_->setCurrentIndex(contents.unit_index);
  // A unit outside every group is still named, though it cannot be chosen.
  unit_combo_box_->setPlaceholderText(QString::fromStdString(contents.unit_text));

  works_number_label_->setText(QString::fromStdString(contents.label_text));
}

int TModeForm::ModeParameter() const { return mode_combo_box_->currentIndex(); }

std::optional<std::uint8_t> TModeForm::UnitParameter() const {
  // Without this check the missing item data would convert to 0 and pass for a real unit code.
  if (unit_combo_box_->currentIndex() < 0) return std::nullopt;
  return static_cast<std::uint8_t>(unit_combo_box_->currentData().toUInt());
}

// Index 2 gives channel 3; no selection, index -1, gives 0, which ChanComboBoxCloseUp rejects.
int TModeForm::ChanParameter() const { return chan_combo_box_->currentIndex() + 1; }

void TModeForm::ModeComboBoxCloseUp() {
  if (ModeParameter() >= 0) {
    start_set_command_(DeviceCommand::SetMode, static_cast<std::uint8_t>(ModeParameter()));
  }
}

void TModeForm::UnitComboBoxCloseUp() {
  if (const std::optional<std::uint8_t> unit = UnitParameter()) {
    start_set_command_(DeviceCommand::SetUnit, *unit);
  }
}

void TModeForm::ChanComboBoxCloseUp() {
  if (ChanParameter() >= 1) {
    start_set_command_(DeviceCommand::SetChannel, static_cast<std::uint8_t>(ChanParameter()));
  }
}

void TModeForm::showEvent(QShowEvent* event) {
  // Centred on the main window each time it is shown.
  if (parentWidget() != nullptr) {
    const QRect owner = parentWidget()->window()->frameGeometry();
    // Subtracting the dialog's own centre turns a centre point into a top-left corner: for 299 by
    // 184 that is (149, 91), so an owner centred at (600, 400) puts the dialog at (451, 309).
    move(owner.center() - rect().center());
  }
  QDialog::showEvent(event);
}

}  // namespace ionlog
