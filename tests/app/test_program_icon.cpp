// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon is built in, in the sizes desktops ask for, each drawn
// at its own size rather than scaled from another.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "app/program_icon.h"
#include "testlib_app.h"

namespace ionlog {
namespace {

TEST(ProgramIcon, EverySizeFromMenuToDockIsDrawn) {
  test::TestApplication();
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    EXPECT_EQ(image.size(), QSize(side, side)) << side;
    // Not blank: the corner is transparent and the middle is painted.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
    EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255) << side;
  }
}

}  // namespace
}  // namespace ionlog
