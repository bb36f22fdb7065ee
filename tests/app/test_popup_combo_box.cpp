// SPDX-License-Identifier: GPL-3.0-or-later
// The drop-down list reports its closing after the clicked item is chosen.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include "app/popup_combo_box.h"
#include "testlib_app.h"

namespace ionlog {
namespace {

class PopupComboBoxTest : public ::testing::Test {
 protected:
  PopupComboBoxTest() {
    combo_.addItems({"1", "2", "3", "4", "5"});
    combo_.show();
    QObject::connect(&combo_, &PopupComboBox::ClosedUp,
                     [this] { seen_.push_back(combo_.currentIndex()); });
  }

  QApplication& application_ = test::TestApplication();
  PopupComboBox combo_;
  std::vector<int> seen_;
};

TEST_F(PopupComboBoxTest, AChosenItemIsCurrentWhenTheCloseIsReported) {
  combo_.showPopup();
  QAbstractItemView* list = combo_.view();
  ASSERT_TRUE(test::WaitFor([&] { return list->isVisible(); }));
  // The list closes before the item it was closed on becomes the current one.
  list->setCurrentIndex(list->model()->index(2, 0));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(test::WaitFor([&] { return !seen_.empty(); }));
  EXPECT_EQ(seen_, std::vector<int>{2});
}

TEST_F(PopupComboBoxTest, ClosingWithoutAChoiceIsReportedToo) {
  combo_.setCurrentIndex(1);
  combo_.showPopup();
  combo_.hidePopup();
  ASSERT_TRUE(test::WaitFor([&] { return !seen_.empty(); }));
  EXPECT_EQ(seen_, std::vector<int>{1});
  combo_.hide();  // hiding the widget is no closing of the list
  QCoreApplication::processEvents();
  EXPECT_EQ(seen_.size(), 1u);
}

}  // namespace
}  // namespace ionlog
