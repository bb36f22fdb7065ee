// Where the main window goes at start-up. The settings keep the window's own
// area, inside the window manager's frame: that is what the restore sets and
// what the close saves, so a frame that the window manager adds only after the
// window is mapped cannot shift the window from one start to the next.
#pragma once

#include <QList>
#include <QRect>

#include "app/settings_store.h"

namespace ionlog {

// The stored values applied over bounds in the order height, left, top,
// width; a missing value leaves that property as it is.
QRect WithStoredBounds(QRect bounds, const StoredBounds& stored);

// bounds unchanged while the strip where its title bar is (a little above and
// below its top edge) shows on one of the screens' areas, far enough for the
// operator to take hold of it; otherwise moved onto the nearest screen, wholly
// where it fits, its top-left corner at the screen's otherwise. The size stays.
QRect OntoNearestScreen(const QRect& bounds, const QList<QRect>& screens);

}  // namespace ionlog
