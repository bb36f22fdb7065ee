// SPDX-License-Identifier: GPL-3.0-or-later
// A drop-down list without free text that reports when its open list closes,
// whether or not the choice changed. Hiding the widget itself reports nothing.
#pragma once

#include <QComboBox>

namespace ionlog {

class PopupComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;
  void hidePopup() override;

 signals:
  void ClosedUp();

 private:
  bool popup_open_ = false;
};

}  // namespace ionlog
