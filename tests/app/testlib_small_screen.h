// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the window programs on a small screen: the main window, its
// status bar and every control of its top panel, and the plot window, wholly
// on the screen's available area.
#pragma once

#include <QSize>

#include "app/main_form.h"

namespace ionlog::test {

// Shows form at its first start on the only screen, whose available area is
// `area` in the window's own (scaled) pixels, then its plot window.
void ExpectWindowsWholeOnScreen(TMainForm& form, QSize area);

}  // namespace ionlog::test
