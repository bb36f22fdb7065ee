// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon from the resource of its drawn sizes.
#include "app/program_icon.h"

#include <QDir>
#include <QFileInfo>

namespace ionlog {

QIcon ProgramIcon() {
  QIcon icon;
  for (const QFileInfo& file : QDir(":/icons").entryInfoList({"ionlog-*.png"}, QDir::Files)) {
    icon.addFile(file.filePath());
  }
  return icon;
}

}  // namespace ionlog
