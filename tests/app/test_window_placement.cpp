// Where the main window goes at start-up: the stored values over the design
// bounds, and a window that would show on no screen brought onto the nearest.
#include <gtest/gtest.h>

#include "app/window_placement.h"

namespace ionlog {
namespace {

TEST(WindowPlacement, StoredValuesReplaceOnlyTheirOwnProperty) {
  const QRect design(110, 145, 1072, 595);
  EXPECT_EQ(WithStoredBounds(design, {}), design);
  EXPECT_EQ(WithStoredBounds(design, {400, std::nullopt, -20, std::nullopt}),
            QRect(110, -20, 1072, 400));
  EXPECT_EQ(WithStoredBounds(design, {300, 5, 6, 700}), QRect(5, 6, 700, 300));
}

TEST(WindowPlacement, AWindowNoScreenShowsComesOntoTheNearest) {
  // Two monitors side by side; the second is smaller.
  const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 800, 600)};
  struct Case {
    const char* what;
    QRect stored;
    QRect placed;
  } const cases[] = {
      {"on the first screen", {110, 145, 1072, 595}, {110, 145, 1072, 595}},
      {"partly left of it, title bar reachable", {-900, 50, 1072, 595}, {-900, 50, 1072, 595}},
      {"its top edge at the screen's top", {10, 0, 600, 400}, {10, 0, 600, 400}},
      {"across both screens", {1000, 300, 1072, 595}, {1000, 300, 1072, 595}},
      {"right of every screen", {5000, 200, 700, 400}, {1380, 200, 700, 400}},
      {"too big for the nearest screen", {5000, 200, 1072, 595}, {1280, 24, 1072, 595}},
      {"title bar above every screen", {300, -400, 1072, 595}, {208, 24, 1072, 595}},
      {"below every screen", {300, 1100, 1072, 595}, {208, 429, 1072, 595}},
      {"only the bottom edge shows", {100, -580, 600, 590}, {100, 24, 600, 590}},
      {"a monitor unplugged", {2500, -10, 600, 400}, {1480, 24, 600, 400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OntoNearestScreen(c.stored, screens), c.placed) << c.what;
  }
  EXPECT_EQ(OntoNearestScreen(QRect(5000, 200, 700, 400), {}), QRect(5000, 200, 700, 400))
      << "no screen known: left as it is";
}

}  // namespace
}  // namespace ionlog
