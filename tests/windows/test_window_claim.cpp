// SPDX-License-Identifier: GPL-3.0-or-later
// The claim a window program holds on its settings: a second claim fails
// while the first holds it and succeeds once it is released; a later start
// finds nothing to bring forward while nobody holds it or the holder has shown
// no window. (The window brought forward is tried by scripts/windows.sh with
// the installed program on a display.)
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "platform/window_claim.h"

namespace ionlog {
namespace {

using namespace std::chrono_literals;

TEST(WindowsWindowClaim, HeldByOneUntilReleasedAndNothingForwardWithoutAWindow) {
  const std::string key = "test-" + std::to_string(GetCurrentProcessId());
  EXPECT_FALSE(BringClaimedWindowForward(key, 0ms));
  auto first = WindowClaim::Take(key);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(WindowClaim::Take(key), nullptr);
  EXPECT_FALSE(BringClaimedWindowForward(key, 200ms));
  // A handle that names no window (the holder's window closed) is none either.
  first->SetWindow(0x7ff0);
  EXPECT_FALSE(BringClaimedWindowForward(key, 200ms));
  // Another key is another settings file.
  EXPECT_NE(WindowClaim::Take(key + "-other"), nullptr);

  first.reset();
  EXPECT_FALSE(BringClaimedWindowForward(key, 0ms));
  EXPECT_NE(WindowClaim::Take(key), nullptr);
}

}  // namespace
}  // namespace ionlog
