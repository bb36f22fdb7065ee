// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window goes at start-up: the stored values over the design
// bounds, and a window that would not show whole brought onto a screen.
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

TEST(WindowPlacement, AWindowNotWhollyShownComesOntoAScreen) {
  // Two monitors side by side; the second is smaller.
  const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 800, 600)};
  struct Case {
    const char* what;
    QRect stored;
    QRect placed;
  } const cases[] = {
      {"on the first screen", {110, 145, 1072, 595}, {110, 145, 1072, 595}},
      {"partly left of it", {-900, 50, 1072, 595}, {0, 50, 1072, 595}},
      {"its top edge at the screen's top", {10, 0, 600, 400}, {10, 24, 600, 400}},
      {"across both screens", {1000, 100, 1072, 450}, {1000, 100, 1072, 450}},
      {"across both, below the smaller one", {1000, 300, 1072, 595}, {1280, 24, 800, 576}},
      {"right of every screen", {5000, 200, 700, 400}, {1380, 200, 700, 400}},
      {"too big for the nearest screen", {5000, 200, 1072, 595}, {1280, 24, 800, 576}},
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

TEST(WindowPlacement, TheFirstStartFitsASmallScreenWhole) {
  const QRect design(110, 145, 1072, 595);
  // With a frame of its own: 4 pixels round and a title bar of 20.
  EXPECT_EQ(OntoNearestScreen(design, {QRect(0, 0, 1024, 700)}, QMargins(4, 24, 4, 4)),
            QRect(4, 101, 1016, 595));
  // A 1024 x 700 screen, and the same at a scale factor of 2.
  EXPECT_EQ(OntoNearestScreen(design, {QRect(0, 0, 1024, 700)}), QRect(0, 105, 1024, 595));
  EXPECT_EQ(OntoNearestScreen(design, {QRect(0, 0, 512, 350)}), QRect(0, 24, 512, 326));
}

}  // namespace
}  // namespace ionlog
