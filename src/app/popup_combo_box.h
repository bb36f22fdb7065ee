// A drop-down list without free text that reports when its list closes,
// whether or not the choice changed.
#pragma once

#include <QComboBox>

namespace ionlog {

class PopupComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void hidePopup() override;

 signals:
  void ClosedUp();
};

}  // namespace ionlog
