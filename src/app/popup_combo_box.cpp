// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/popup_combo_box.h"

namespace ionlog {

void PopupComboBox::showPopup() {
  QComboBox::showPopup();
  popup_open_ = true;
}

void PopupComboBox::hidePopup() {
  QComboBox::hidePopup();
  if (!popup_open_) return;
  popup_open_ = false;
  // A click on an item closes the list before the item becomes the current
  // one: report once the choice has been applied.
  QMetaObject::invokeMethod(this, &PopupComboBox::ClosedUp, Qt::QueuedConnection);
}

}  // namespace ionlog
