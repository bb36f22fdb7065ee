// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog ModeForm: the meter's serial number and its current mode, unit
// and channel. Closing a list sends the selection to the meter at once; the
// meter's answer refills the dialog.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>

#include "device/command_frame.h"
#include "device/settings_dialog_contents.h"

class QLabel;

namespace ionlog {

class PopupComboBox;

class TModeForm : public QDialog {
  Q_OBJECT

 public:
  // Starts a set command with the parameter taken from the dialog.
  using SetCommandStarter = std::function<void(DeviceCommand command, std::uint8_t parameter)>;

  TModeForm(SetCommandStarter start_set_command, QWidget* parent = nullptr);

  // Clears and refills the lists and selects the meter's current values.
  void Fill(const SettingsDialogContents& contents);

  // What the selections send: the mode item's position from 0, the attached
  // unit code (none when no unit is selected), the channel 1 to 5.
  int ModeParameter() const;
  std::optional<std::uint8_t> UnitParameter() const;
  int ChanParameter() const;

  // A list closed, whether or not its choice changed: the selection is sent.
  // A list without a selection sends nothing.
  void ModeComboBoxCloseUp();
  void UnitComboBoxCloseUp();
  void ChanComboBoxCloseUp();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  SetCommandStarter start_set_command_;
  QLabel* works_number_label_ = nullptr;
  PopupComboBox* mode_combo_box_ = nullptr;
  PopupComboBox* unit_combo_box_ = nullptr;
  PopupComboBox* chan_combo_box_ = nullptr;
};

}  // namespace ionlog
