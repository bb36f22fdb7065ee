// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/typing.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

namespace ionlog::test {

QLineEdit* TypeIntoCell(QAbstractItemView& view, const QModelIndex& cell, const QString& text) {
  view.setCurrentIndex(cell);
  QTest::keyClick(&view, Qt::Key_A);  // opens the editor with an "a"
  auto* editor = view.findChild<QLineEdit*>();
  if (editor == nullptr) return nullptr;
  editor->selectAll();
  editor->insert(text);  // typed: QTest sends no Cyrillic keys
  return editor;
}

}  // namespace ionlog::test
