// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window goes at start-up. The settings keep the window's own
// area, inside the window manager's frame: that is what the restore sets and
// what the close saves, so a frame that the window manager adds only after the
// window is mapped cannot shift the window from one start to the next.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include "app/settings_store.h"

class QWidget;

namespace ionlog {

// Room above a window's area for a title bar, where its frame is not known.
inline const QMargins kTitleBarRoom(0, 24, 0, 0);

// The stored values applied over bounds in the order height, left, top,
// width; a missing value leaves that property as it is.
QRect WithStoredBounds(QRect bounds, const StoredBounds& stored);

// bounds (a window's own area) unchanged while the window with its frame lies
// wholly on the screens' areas (across two of them too); otherwise moved the
// least onto the screen that shows most of it (the nearest when none does),
// shrunk to that screen where it is bigger.
QRect OntoNearestScreen(const QRect& bounds, const QList<QRect>& screens,
                        const QMargins& frame = kTitleBarRoom);

// The frame the window manager puts round window; before it has framed it,
// room for a title bar above.
QMargins WindowFrame(const QWidget& window);

// The areas of the screens that windows may take (without task bars).
QList<QRect> AvailableScreenAreas();

}  // namespace ionlog
