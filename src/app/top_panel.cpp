// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/top_panel.h"

#include <algorithm>

namespace ionlog {
namespace {

// Room kept between the rightmost control and the panel's edge.
constexpr int kRightMargin = 8;
// Where the row below begins.
constexpr int kLeftEdge = 16;

}  // namespace

TopPanel::TopPanel(int height, int narrow_height, QWidget* parent)
    : QFrame(parent), height_(height), narrow_height_(narrow_height) {
  setFixedHeight(height_);
}

void TopPanel::AddMovable(QWidget* control, QPoint narrow, int stage) {
  // Arranged when the panel gets its width from the window's layout.
  movables_.push_back({control, control->pos(), narrow, stage});
}

void TopPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Arrange();
}

void TopPanel::Arrange() {
  int needed[2] = {0, 0};
  int later_left = kLeftEdge;  // the leftmost narrow place of the later stage
  bool later_placed = false;
  for (const Movable& m : movables_) {
    needed[m.stage] = std::max(needed[m.stage], m.wide.x() + m.control->width() + kRightMargin);
    if (m.stage == 1) {
      later_left = later_placed ? std::min(later_left, m.narrow.x()) : m.narrow.x();
      later_placed = true;
    }
  }
  const int moved = width() < needed[0] ? 2 : width() < needed[1] ? 1 : 0;
  if (moved == moved_) return;
  moved_ = moved;
  for (const Movable& m : movables_) {
    const bool down = m.stage == 1 ? moved > 0 : moved == 2;
    QPoint place = down ? m.narrow : m.wide;
    if (down && m.stage == 1 && moved == 1) place.rx() -= later_left - kLeftEdge;
    m.control->move(place);
  }
  setFixedHeight(moved > 0 ? narrow_height_ : height_);
}

}  // namespace ionlog
