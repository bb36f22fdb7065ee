// SPDX-License-Identifier: GPL-3.0-or-later
// Typing into a grid cell as the operator does.
#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QLineEdit;

namespace ionlog::test {

// Makes cell current, opens its editor with a key as the operator does and
// puts text in it, without Enter; returns the open editor, nullptr when none
// opened.
QLineEdit* TypeIntoCell(QAbstractItemView& view, const QModelIndex& cell, const QString& text);

}  // namespace ionlog::test
