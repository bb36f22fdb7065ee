// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace ionlog {
namespace {

// Squared distance between two rectangles; 0 when they meet.
long long Distance(const QRect& a, const QRect& b) {
  // At most one of the two differences is positive, so the maximum is the gap along this axis.
  // Gaps of 30 and 40 give 900 + 1600 = 2500.
  const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
  const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
  return dx * dx + dy * dy;
}

}  // namespace

QRect WithStoredBounds(QRect bounds, const StoredBounds& stored) {
  if (stored.height) bounds.setHeight(*stored.height);
  // moveLeft and moveTop keep the size, where setLeft and setTop would stretch the rectangle.
  if (stored.left) bounds.moveLeft(*stored.left);
  if (stored.top) bounds.moveTop(*stored.top);
  if (stored.width) bounds.setWidth(*stored.width);
  return bounds;
}

QRect OntoNearestScreen(const QRect& bounds, const QList<QRect>& screens, const QMargins& frame) {
  if (screens.isEmpty()) return bounds;
  const QRect outer = bounds.marginsAdded(frame);
  QRegion shown;
  for (const QRect& screen : screens) shown += screen;
  if (QRegion(outer).subtracted(shown).isEmpty()) return bounds;
  const QRect* chosen = &screens.front();
  long long most = 0;
  long long best = std::numeric_limits<long long>::max();
  for (const QRect& screen : screens) {
    const QRect part = outer.intersected(screen);
    const long long area = static_cast<long long>(part.width()) * part.height();
    const long long distance = Distance(outer, screen);
    // Distance counts only until some screen shows part of the window; from then on only a larger
    // area wins. A tie keeps the earlier screen.
    if (area > most || (most == 0 && distance < best)) {
      most = std::max(most, area);
      best = distance;
      chosen = &screen;
    }
  }
  // The frame is taken off the screen's area, so placing the inner area within room leaves space
  // for the frame.
  const QRect room = chosen->marginsRemoved(frame);
  const QSize size = bounds.size().boundedTo(room.size());
  // Shrinking first keeps the upper limit from falling below the lower one, which clamp requires.
  // In a room from 0 to 1919, a window 800 wide can start at 1120 at most.
  const int left = std::clamp(bounds.left(), room.left(), room.right() + 1 - size.width());
  const int top = std::clamp(bounds.top(), room.top(), room.bottom() + 1 - size.height());
  return QRect(QPoint(left, top), size);
}

QMargins WindowFrame(const QWidget& window) {
  const QRect inner = window.geometry(), outer = window.frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  // All margins are zero when both geometries are equal, which is taken as not framed yet.
  return frame.isNull() ? kTitleBarRoom : frame;
}

QList<QRect> AvailableScreenAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  return areas;
}

}  // namespace ionlog
