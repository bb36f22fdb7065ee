// SPDX-License-Identifier: GPL-3.0-or-later
// A coloured panel in the form of the exchange indicator PanelStatus: a border
// of one pixel in the panel's colour around a lowered bevel three pixels wide.
// The colour is the palette's Window colour.
#pragma once

#include <QWidget>

namespace ionlog {

class BevelPanel : public QWidget {
 public:
  static constexpr int kBorderWidth = 1;
  static constexpr int kBevelWidth = 3;

  explicit BevelPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ionlog
