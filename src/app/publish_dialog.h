// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog of Publish → Settings...: whether and where the window publishes
// its stored rows.
#pragma once

#include <QDialog>

#include "app/publish_settings.h"

class QCheckBox;
class QLineEdit;

namespace ionlog {

class PublishDialog : public QDialog {
  Q_OBJECT

 public:
  PublishDialog(const PublishSettings& settings, QWidget* parent);
  PublishSettings Settings() const;

 private:
  void accept() override;

  QCheckBox* enabled_;
  QLineEdit* url_;
  QLineEdit* bench_;
  QLineEdit* ca_file_;
  QLineEdit* password_file_;
  QLineEdit* password_;
  QCheckBox* remember_password_;
};

}  // namespace ionlog
