#include "app/window_placement.h"

#include <algorithm>
#include <limits>

namespace ionlog {
namespace {

// Room above the window's area for a title bar, and how much of the strip
// around its top edge must show to be taken hold of.
constexpr int kTitleRoom = 24;
constexpr int kMinGrip = 48;

bool Reachable(const QRect& bounds, const QRect& screen) {
  const QRect strip(bounds.left(), bounds.top() - kTitleRoom, bounds.width(), 2 * kTitleRoom);
  const QRect shown = strip.intersected(screen);
  return shown.width() >= std::min(kMinGrip, bounds.width()) && shown.height() >= kTitleRoom / 2;
}

// Squared distance between two rectangles; 0 when they meet.
long long Distance(const QRect& a, const QRect& b) {
  const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
  const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
  return dx * dx + dy * dy;
}

}  // namespace

QRect WithStoredBounds(QRect bounds, const StoredBounds& stored) {
  if (stored.height) bounds.setHeight(*stored.height);
  if (stored.left) bounds.moveLeft(*stored.left);
  if (stored.top) bounds.moveTop(*stored.top);
  if (stored.width) bounds.setWidth(*stored.width);
  return bounds;
}

QRect OntoNearestScreen(const QRect& bounds, const QList<QRect>& screens) {
  if (screens.isEmpty()) return bounds;
  const QRect* nearest = &screens.front();
  long long best = std::numeric_limits<long long>::max();
  for (const QRect& screen : screens) {
    if (Reachable(bounds, screen)) return bounds;
    const long long distance = Distance(bounds, screen);
    if (distance < best) {
      best = distance;
      nearest = &screen;
    }
  }
  const QRect& s = *nearest;
  const int top_min = s.top() + kTitleRoom;
  const int left =
      std::clamp(bounds.left(), s.left(), std::max(s.left(), s.right() + 1 - bounds.width()));
  const int top =
      std::clamp(bounds.top(), top_min, std::max(top_min, s.bottom() + 1 - bounds.height()));
  return QRect(QPoint(left, top), bounds.size());
}

}  // namespace ionlog
