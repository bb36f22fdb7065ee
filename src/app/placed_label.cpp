// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/placed_label.h"

#include <QLabel>

namespace ionlog {

// Builds a label owned by its parent; it is sized once, so a longer text set later needs a resize.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace ionlog
