// SPDX-License-Identifier: GPL-3.0-or-later
// The polling interval editor: whole seconds from 3 to 3600. A typed value
// outside the bounds stands until the editor loses the focus, when the nearest
// bound replaces it; text that is not a number reads as the minimum.
#pragma once

#include <QSpinBox>

namespace ionlog {

class IntervalSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit IntervalSpinEdit(QWidget* parent = nullptr);

  // The interval as the text shows it now, in seconds, even outside the bounds.
  int TypedSeconds() const;

 signals:
  // Every change of the text: each keystroke, the arrows, and the correction
  // when the editor loses the focus.
  void TextChanged();

 protected:
  QValidator::State validate(QString& text, int& position) const override;
  void fixup(QString& text) const override;
};

}  // namespace ionlog
