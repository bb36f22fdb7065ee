#include "app/popup_combo_box.h"

namespace ionlog {

void PopupComboBox::hidePopup() {
  QComboBox::hidePopup();
  emit ClosedUp();
}

}  // namespace ionlog
