// SPDX-License-Identifier: GPL-3.0-or-later
// A caption of a form laid out in pixels, as the main window and the mode
// dialog are.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ionlog {

// A label named name at (left, top) of parent, sized to its caption.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);

}  // namespace ionlog
