// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/picture_size_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace ionlog {

// Asks for the width and height of a picture in two number boxes, which start at the given size
// and are read back through Size() once the dialog is accepted.
PictureSizeDialog::PictureSizeDialog(QSize size, QWidget* parent)
    : QDialog(parent), width_(new QSpinBox), height_(new QSpinBox) {
  setObjectName("PictureSizeDialog");
  setWindowTitle("Размер рисунка");
  for (QSpinBox* box : {width_, height_}) {
    // Set before the values below, since a spin box clamps what it is given: under its default
    // maximum of 99, a width of 1200 would become 99.
    box->setRange(200, 10000);
    box->setSuffix(" пикс.");
  }
  width_->setObjectName("PictureWidth");
  height_->setObjectName("PictureHeight");
  width_->setValue(size.width());
  height_->setValue(size.height());
  auto* form = new QFormLayout(this);
  form->addRow("Ширина:", width_);
  form->addRow("Высота:", height_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Далее…");
  buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
  // Wide enough for its title beside the frame's buttons.
  setMinimumWidth(QFontMetrics(font()).horizontalAdvance(windowTitle()) + 160);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

QSize PictureSizeDialog::Size() const { return {width_->value(), height_->value()}; }

}  // namespace ionlog
