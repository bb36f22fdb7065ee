// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clipboard_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QString>
#include <QWidget>
#include <string>

#include "export/clipboard_text.h"

namespace ionlog {

void CopyGridToClipboard(QWidget& grid, const std::vector<GridColumn>& columns,
                         MeasurementTable& table) {
  grid.setEnabled(false);
  const auto enable = qScopeGuard([&grid] { grid.setEnabled(true); });
  const std::string text = BuildClipboardText(columns, table);
  if (text.empty()) return;
  // Bytes that are not UTF-8 (a foreign file) arrive as U+FFFD.
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  table.First();
}

}  // namespace ionlog
