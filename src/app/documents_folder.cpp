// SPDX-License-Identifier: GPL-3.0-or-later
// The documents folder through QStandardPaths.
#include "app/documents_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace ionlog {

QString DocumentsLocation() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (QDir::isAbsolutePath(documents)) return documents;
  return QDir::homePath() + "/Documents";
}

}  // namespace ionlog
