// SPDX-License-Identifier: GPL-3.0-or-later
// The panel under the main window's menu bar: its controls at fixed places;
// where the window is narrower than those places reach (a small screen, a
// large scale factor), some of them move to a row of their own below the
// others, so that every control stays on the window. Movable controls come
// in stages: a later stage reaches further right and moves first; in the row
// below it starts at the left edge while the earlier stage stays in place.
#pragma once

#include <QFrame>
#include <QPoint>
#include <vector>

namespace ionlog {

class TopPanel : public QFrame {
 public:
  TopPanel(int height, int narrow_height, QWidget* parent);

  // `control` stands where it was placed while the panel is wide enough for
  // every control of its stage; else at `narrow`, and the panel is
  // `narrow_height` high. Stage 1 is at `narrow` only beside a moved stage 0;
  // alone in the row below, it is shifted to the panel's left edge.
  void AddMovable(QWidget* control, QPoint narrow, int stage = 0);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();

  struct Movable {
    QWidget* control;
    QPoint wide;
    QPoint narrow;
    int stage;
  };
  std::vector<Movable> movables_;
  int height_;
  int narrow_height_;
  int moved_ = 0;  // stages moved to the row below: none, the later or both
};

}  // namespace ionlog
