// SPDX-License-Identifier: GPL-3.0-or-later
// The Publish menu: publishing the window's stored rows over MQTT, off until
// the operator turns it on; its news in the third panel of the status bar.
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMetaObject>

#include "app/main_form.h"
#include "app/publish_dialog.h"
#include "app/window_publishing.h"

namespace ionlog {

void TMainForm::BuildPublishMenu() {
  QMenu* menu = menuBar()->addMenu("P&ublish");
  menu->setObjectName("MPublish");
  QAction* item = menu->addAction("&Settings...");
  item->setObjectName("MIPublish");
  connect(item, &QAction::triggered, this, &TMainForm::MIPublishClick);
  publishing_ = std::make_unique<WindowPublishing>([this](const std::string& news) {
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(news)] {
          // The panel is narrow: the whole text shows when the pointer rests on it.
          status_panels_[2]->setText(text);
          status_panels_[2]->setToolTip(text);
        },
        Qt::QueuedConnection);
  });
}

bool TMainForm::WaitingForReceipts() {
  const std::int64_t waiting = publishing_->Undelivered();  // 0 without publishing
  const auto now = std::chrono::steady_clock::now();
  if (!receipts_deadline_) receipts_deadline_ = now + kCloseWaitsForReceipts;
  if (waiting == 0 || now >= *receipts_deadline_) return false;
  // The window stays responsive meanwhile; the rows left go out first at the next start.
  const QString text = QString::fromStdString(publishing_->WaitingText() + "; closing in a moment");
  status_panels_[2]->setText(text);
  status_panels_[2]->setToolTip(text);
  return true;
}

void TMainForm::ApplyPublishSettings(PublishSettings settings) {
  if (settings.password.empty()) settings.password = publish_password_;
  if (Guarded([&] { publishing_->Apply(settings, *target_dbf_); }) &&
      settings.enabled != publishing_on_) {
    NotePublishing(settings);
  }
}

void TMainForm::AskPublishPassword(const PublishSettings& settings) {
  if (!settings.enabled || !PublishPasswordMissing(settings)) return;
  publish_password_ = options_.prompts
                          .ask_password(this, "The broker's password for " +
                                                  QString::fromStdString(settings.url) + ":")
                          .toStdString();
}

void TMainForm::MIPublishClick() {
  PublishDialog dialog(ReadPublishSettings(options_.ini_path), this);
  options_.prompts.exec_dialog(dialog);
  if (dialog.result() != QDialog::Accepted) return;
  const PublishSettings settings = dialog.Settings();
  if (!settings.password.empty()) publish_password_ = settings.password;
  Guarded([&] { WritePublishSettings(options_.ini_path, settings); });
  if (!settings.enabled) status_panels_[2]->clear();
  ApplyPublishSettings(settings);
}

}  // namespace ionlog
