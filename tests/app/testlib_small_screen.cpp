// SPDX-License-Identifier: GPL-3.0-or-later
#include "testlib_small_screen.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include "view/plot_window.h"

namespace ionlog::test {
namespace {

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

QRect GlobalRect(const QWidget& widget) {
  return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

}  // namespace

void ExpectWindowsWholeOnScreen(TMainForm& form, QSize area) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen.size(), area) << "the offscreen platform took no screen size";
  form.show();
  EXPECT_TRUE(screen.contains(form.frameGeometry())) << Text(form.frameGeometry());
  const auto* bar = form.findChild<QStatusBar*>("StatusBar1");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(screen.contains(GlobalRect(*bar))) << Text(GlobalRect(*bar));
  // Every control of the panel under the menu bar can be reached.
  const auto* panel = form.findChild<QFrame*>("TopPanel");
  ASSERT_NE(panel, nullptr);
  const QList<QWidget*> controls = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_FALSE(controls.isEmpty());
  for (const QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_TRUE(panel->rect().contains(control->geometry())) << Text(control->geometry());
    EXPECT_TRUE(screen.contains(GlobalRect(*control))) << Text(GlobalRect(*control));
  }

  form.APlotExecute();
  ASSERT_NE(form.Plot(), nullptr);
  EXPECT_TRUE(screen.contains(form.Plot()->frameGeometry())) << Text(form.Plot()->frameGeometry());
}

}  // namespace ionlog::test
