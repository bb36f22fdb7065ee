// SPDX-License-Identifier: GPL-3.0-or-later
// The polling interval editor and the timer interval it sets.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QTest>

#include "app/interval_spin_edit.h"
#include "testlib_app.h"

namespace ionlog {
namespace {

using test::PromptLog;
using test::TempDir;

// Types into the interval editor of a real main window and reads the effect on Timer1. The editor
// counts in seconds and the timer in milliseconds, so 3 stands for 3000. Text takes effect while
// it is typed, even outside 3 to 3600, and is brought into that range when the editor loses focus.
class IntervalTest : public ::testing::Test {
 protected:
  IntervalTest() : form_(test::TestOptions(folder_, log_)) {
    spin_ = form_.findChild<IntervalSpinEdit*>("IntervalSpinEdit");
  }

  void Type(const QString& text) {
    spin_->selectAll();
    QTest::keyClicks(spin_, text);
  }
  void LeaveEditor() {
    // The event is sent straight to the editor, so the test does not depend on which window has
    // the focus.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin_, &leave);
  }

  TempDir folder_;
  PromptLog log_;
  TMainForm form_;
  IntervalSpinEdit* spin_ = nullptr;
};

TEST_F(IntervalTest, StartsAtThreeSecondsWithTheTimerOff) {
  EXPECT_EQ(spin_->value(), 3);
  EXPECT_EQ(form_.Timer1().interval(), 3000);
  EXPECT_FALSE(form_.Timer1().isActive());
}

TEST_F(IntervalTest, TypedTextAppliesAtOnceAndIsCorrectedWhenTheEditorIsLeft) {
  struct Case {
    const char* typed;
    // For "2" the timer runs at 2000 ms while typing and at 3000 ms after leaving; text without a
    // number gives 3000 at once.
    int while_typing_ms;
    int after_leaving;
  };
  const Case cases[] = {
      {"3600", 3600000, 3600}, {"2", 2000, 3}, {"5000", 5000000, 3600},
      {"abc", 3000, 3},        {"", 3000, 3},  {"45", 45000, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Starting from 17 shows that "abc" and empty text fall back to 3 and do not keep the previous
    // value.
    Type("17");
    LeaveEditor();
    ASSERT_EQ(form_.Timer1().interval(), 17000);
    Type(c.typed);
    // Typing an empty string sends no keys, so the selected text is removed with Backspace.
    if (*c.typed == '\0') QTest::keyClick(spin_, Qt::Key_Backspace);
    EXPECT_EQ(form_.Timer1().interval(), c.while_typing_ms);
    LeaveEditor();
    EXPECT_EQ(spin_->value(), c.after_leaving);
    EXPECT_EQ(spin_->text(), QString::number(c.after_leaving));
    EXPECT_EQ(form_.Timer1().interval(), c.after_leaving * 1000);
  }
}

TEST_F(IntervalTest, ArrowsStopAtTheBounds) {
  spin_->setValue(3);
  spin_->stepDown();
  EXPECT_EQ(form_.Timer1().interval(), 3000);
  spin_->setValue(3600);
  spin_->stepUp();
  EXPECT_EQ(spin_->value(), 3600);
  EXPECT_EQ(form_.Timer1().interval(), 3600000);
}

TEST_F(IntervalTest, AChangeWhileTheTimerRunsRestartsItWithTheNewInterval) {
  form_.Timer1().start();
  Type("10");
  EXPECT_TRUE(form_.Timer1().isActive());
  EXPECT_EQ(form_.Timer1().interval(), 10000);
  // More than 9 s left proves a restart with the new period; the old one was 3 s.
  EXPECT_GT(form_.Timer1().remainingTime(), 9000);
  form_.Timer1().stop();
}

}  // namespace
}  // namespace ionlog
