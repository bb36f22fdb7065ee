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
  emit ClosedUp();
}

}  // namespace ionlog
