// SPDX-License-Identifier: GPL-3.0-or-later
// The size of a saved plot picture, asked before its file: width and height in
// pixels, each from 200 to 10000.
#pragma once

#include <QDialog>
#include <QSize>

class QSpinBox;

namespace ionlog {

class PictureSizeDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows size to begin with.
  PictureSizeDialog(QSize size, QWidget* parent);
  QSize Size() const;

 private:
  QSpinBox* width_;
  QSpinBox* height_;
};

}  // namespace ionlog
