// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing dialog.
#include "app/publish_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "app/window_publishing.h"

namespace ionlog {

// Lets the operator edit the publishing settings and accepts them only once they pass a check. The
// constructor fills the fields from the given settings, Settings builds a fresh value from the
// fields, and accept validates that value and stores the password if asked before it closes the
// dialog. Nothing here writes the other settings to disk: the caller reads them through Settings.
// The widgets are children of the dialog and are deleted with it.
PublishDialog::PublishDialog(const PublishSettings& settings, QWidget* parent) : QDialog(parent) {
  setObjectName("PublishForm");
  setWindowTitle("Publish rows");
  auto* layout = new QFormLayout(this);
  enabled_ = new QCheckBox("Publish every stored row over MQTT", this);
  enabled_->setObjectName("PublishEnabled");
  enabled_->setChecked(settings.enabled);
  layout->addRow(enabled_);
  // Makes one labelled line edit, appends it as the next form row and returns it; the order of the
  // calls is therefore the order of the rows.
  const auto field = [&](const char* name, const char* label, const std::string& value) {
    auto* edit = new QLineEdit(QString::fromStdString(value), this);
    edit->setObjectName(name);
    layout->addRow(label, edit);
    return edit;
  };
  url_ = field("PublishUrl", "Broker:", settings.url);
  url_->setMinimumWidth(320);  // an address with its user, port and prefix
  url_->setPlaceholderText("mqtt://user@host:1883/lab");
  bench_ = field("PublishBench", "Bench:", settings.bench);
  bench_->setPlaceholderText(QString::fromStdString(DefaultBenchName()));
  ca_file_ = field("PublishCaFile", "CA file (mqtts):", settings.ca_file);
  password_file_ = field("PublishPasswordFile", "Password file:", settings.password_file);
  password_ = field("PublishPassword", "Password:", settings.password);
  password_->setEchoMode(QLineEdit::Password);
  remember_password_ = new QCheckBox("Запомнить пароль", this);
  remember_password_->setObjectName("PublishRememberPassword");
  // The box starts unchecked and is disabled here, so accept never reaches RememberPublishPassword
  // without a store.
  if (!PublishPasswordCanBeRemembered()) {
    remember_password_->setEnabled(false);
    remember_password_->setToolTip(
        "This session has no store of passwords: the password is asked at each start.");
  }
  layout->addRow(remember_password_);
  auto* note = new QLabel(
      "A password file or the variable IONLOG_MQTT_PASSWORD wins over the password typed here. "
      "A remembered password is kept by the system (Windows' Credential Manager, the desktop's "
      "Secret Service), never in INI.ini.",
      this);
  note->setWordWrap(true);
  layout->addRow(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &PublishDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &PublishDialog::reject);
  layout->addRow(buttons);
}

PublishSettings PublishDialog::Settings() const {
  PublishSettings settings;
  settings.enabled = enabled_->isChecked();
  settings.url = url_->text().trimmed().toStdString();
  settings.bench = bench_->text().trimmed().toStdString();
  settings.ca_file = ca_file_->text().trimmed().toStdString();
  settings.password_file = password_file_->text().trimmed().toStdString();
  // Taken as typed, unlike the trimmed fields above: a leading or trailing space may be part of
  // the password.
  settings.password = password_->text().toStdString();
  return settings;
}

void PublishDialog::accept() {
  const PublishSettings settings = Settings();
  // Publishing switched off with an empty broker passes unchecked, so the dialog can be left
  // blank; a broker that is filled in is checked even while publishing is off.
  if (settings.enabled || !settings.url.empty()) {
    const std::string problem = PublishSettingsProblem(settings);
    if (!problem.empty()) {
      QMessageBox::warning(this, windowTitle(), QString::fromStdString(problem));
      // Returning without QDialog::accept keeps the dialog open with the entries intact for
      // correction.
      return;
    }
  }
  // Runs after the check, so a password is not stored for settings that were refused; an empty one
  // is not stored at all.
  if (remember_password_->isChecked() && !settings.password.empty()) {
    try {
      RememberPublishPassword(settings);
    } catch (const std::exception& e) {
      QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
      // A failed store also keeps the dialog open: the operator can clear the box and press OK
      // again, or cancel.
      return;
    }
  }
  QDialog::accept();
}

}  // namespace ionlog
