// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/top_panel.h"

#include <algorithm>

namespace ionlog {
namespace {

// Room kept between the rightmost control and the panel's edge.
constexpr int kRightMargin = 8;

}  // namespace

TopPanel::TopPanel(int height, int narrow_height, QWidget* parent)
    : QFrame(parent), height_(height), narrow_height_(narrow_height) {
  setFixedHeight(height_);
}

void TopPanel::AddMovable(QWidget* control, QPoint narrow) {
  // Arranged when the panel gets its width from the window's layout.
  movables_.push_back({control, control->pos(), narrow});
}

void TopPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Arrange();
}

void TopPanel::Arrange() {
  int needed = 0;
  for (const Movable& m : movables_) {
    needed = std::max(needed, m.wide.x() + m.control->width() + kRightMargin);
  }
  const bool narrow = width() < needed;
  if (narrow == narrow_) return;
  narrow_ = narrow;
  for (const Movable& m : movables_) m.control->move(narrow ? m.narrow : m.wide);
  setFixedHeight(narrow ? narrow_height_ : height_);
}

}  // namespace ionlog
