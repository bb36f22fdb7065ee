// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bevel_panel.h"

#include <qdrawutil.h>

#include <QPainter>

namespace ionlog {

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // Lowered: shadow on the top and left edges, light on the bottom and right.
  qDrawShadePanel(&painter,
                  rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth),
                  palette(), true, kBevelWidth);
}

}  // namespace ionlog
