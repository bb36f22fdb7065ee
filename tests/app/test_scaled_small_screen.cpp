// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the plot window on a small screen (1024 x 700) shown at
// twice the size (QT_SCALE_FACTOR=2, so 512 x 350 of the windows' pixels): at
// the first start both lie wholly on it, the status bar included, and the top
// panel's controls too, the port and the interval in a row of their own.
#include <gtest/gtest.h>

#include "testlib_app.h"
#include "testlib_small_screen.h"

namespace ionlog {
namespace {

const bool kScaledScreen = test::UseOffscreenScreen(1024, 700, 2);

TEST(ScaledSmallScreen, TheWindowAndThePlotFitWhole) {
  test::TempDir folder;
  test::PromptLog log;
  TMainForm form(test::TestOptions(folder, log));
  test::ExpectWindowsWholeOnScreen(form, QSize(512, 350));
  const QWidget* start = form.findChild<QWidget*>("StartButton");
  const QWidget* port = form.findChild<QWidget*>("PortComboBox");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(port, nullptr);
  EXPECT_GT(port->y(), start->y() + 2 * start->height());  // under both rows of buttons
  form.close();
}

}  // namespace
}  // namespace ionlog
