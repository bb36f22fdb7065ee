// SPDX-License-Identifier: GPL-3.0-or-later
// Background syncing: a write is synced promptly after a quiet time, later
// writes at most once a second, and a write left over is reported at stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "storage/periodic_sync.h"
#include "support/eventually.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until syncs reaches want; returns when it did (or the deadline passed).
Clock::time_point WaitForSyncs(const std::atomic<int>& syncs, int want) {
  test::Eventually([&] { return syncs >= want; }, std::chrono::seconds(10));
  EXPECT_GE(syncs, want);
  return Clock::now();
}

TEST(PeriodicSync, SyncsEachWriteWithinASecondButNotMoreOftenThanOnceASecond) {
  std::atomic<int> syncs{0};
  PeriodicSync sync([&] { ++syncs; });
  EXPECT_FALSE(sync.Stop());  // nothing written yet

  PeriodicSync periodic([&] { ++syncs; });
  const auto first_write = Clock::now();
  periodic.NoteWrite();
  const auto first_sync = WaitForSyncs(syncs, 1);
  EXPECT_LT(first_sync - first_write, std::chrono::milliseconds(900));

  periodic.NoteWrite();  // a write right after a sync waits for the second to pass
  periodic.NoteWrite();
  const auto second_sync = WaitForSyncs(syncs, 2);
  EXPECT_GE(second_sync - first_sync, std::chrono::milliseconds(950));
  EXPECT_LT(second_sync - first_sync, std::chrono::seconds(3));
  EXPECT_EQ(syncs, 2);

  periodic.NoteWrite();
  EXPECT_TRUE(periodic.Stop());  // left for the owner's last sync
  EXPECT_EQ(syncs, 2);
}

}  // namespace
}  // namespace ionlog
