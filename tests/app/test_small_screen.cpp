// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the plot window on a small screen (1024 x 700): at the
// first start both lie wholly on it, the status bar included.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include "testlib_app.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

const bool kSmallScreen = test::UseOffscreenScreen(1024, 700);

TEST(SmallScreen, TheWindowAndThePlotFitWhole) {
  test::TempDir folder;
  test::PromptLog log;
  TMainForm form(test::TestOptions(folder, log));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(1024, 700)) << "the offscreen platform took no screen size";
  form.show();
  EXPECT_TRUE(screen.contains(form.frameGeometry()))
      << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
      << form.frameGeometry().width() << "x" << form.frameGeometry().height();
  const auto* bar = form.findChild<QStatusBar*>("StatusBar1");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(screen.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));

  form.APlotExecute();
  ASSERT_NE(form.Plot(), nullptr);
  EXPECT_TRUE(screen.contains(form.Plot()->frameGeometry()));
  form.close();
}

}  // namespace
}  // namespace ionlog
