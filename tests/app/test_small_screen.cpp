// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the plot window on a small screen (1024 x 700): at the
// first start both lie wholly on it, the status bar and the top panel's
// controls included, and the panel keeps its two rows.
#include <gtest/gtest.h>

#include "testlib_app.h"
#include "testlib_small_screen.h"

namespace ionlog {
namespace {

const bool kSmallScreen = test::UseOffscreenScreen(1024, 700);

TEST(SmallScreen, TheWindowAndThePlotFitWhole) {
  test::TempDir folder;
  test::PromptLog log;
  TMainForm form(test::TestOptions(folder, log));
  test::ExpectWindowsWholeOnScreen(form, QSize(1024, 700));
  EXPECT_EQ(form.findChild<QWidget*>("TopPanel")->height(), 72);
  form.close();
}

}  // namespace
}  // namespace ionlog
