// SPDX-License-Identifier: GPL-3.0-or-later
// What both ways of handing over to the running window share: its key, and
// how it comes to the front.
#include "app/running_instance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QWidget>

#include "platform/account.h"

namespace ionlog {

QString RunningInstanceKey(const std::string& settings_path) {
  const QString path = QFileInfo(QString::fromStdString(settings_path)).absoluteFilePath();
  const QByteArray hash = QCryptographicHash::hash(
      (QString::fromStdString(AccountName()) + '\n' + path).toUtf8(), QCryptographicHash::Sha256);
  return "ionlog-" + QString::fromLatin1(hash.toHex().left(32));
}

void BringToFront(QWidget& window) {
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace ionlog
