// SPDX-License-Identifier: GPL-3.0-or-later
// The panel under the main window's menu bar: its controls at fixed places;
// where the window is narrower than those places reach (a small screen, a
// large scale factor), some of them move to a row of their own below the
// others, so that every control stays on the window.
#pragma once

#include <QFrame>
#include <QPoint>
#include <vector>

namespace ionlog {

class TopPanel : public QFrame {
 public:
  TopPanel(int height, int narrow_height, QWidget* parent);

  // `control` stands where it was placed while the panel is wide enough for
  // every such control; else at `narrow`, and the panel is `narrow_height` high.
  void AddMovable(QWidget* control, QPoint narrow);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();

  struct Movable {
    QWidget* control;
    QPoint wide;
    QPoint narrow;
  };
  std::vector<Movable> movables_;
  int height_;
  int narrow_height_;
  bool narrow_ = false;
};

}  // namespace ionlog
