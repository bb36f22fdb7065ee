// SPDX-License-Identifier: GPL-3.0-or-later
// Background syncing: a write is synced promptly after a quiet time, later
// writes at most once a second unless a burst of bytes comes, a write left
// over is reported at stop, and a failing sync never holds up the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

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

  periodic.NoteWrite();  // a write right after a sync waits for the second to pass
  periodic.NoteWrite();
  const auto second_sync = WaitForSyncs(syncs, 2);
  EXPECT_GE(second_sync - first_sync, std::chrono::milliseconds(950));
  // The first write did not wait for a second: it was synced sooner than the
  // write that had to.
  EXPECT_LT(first_sync - first_write, second_sync - first_sync);
  EXPECT_EQ(syncs, 2);

  periodic.NoteWrite();
  EXPECT_TRUE(periodic.Stop());  // left for the owner's last sync
  EXPECT_EQ(syncs, 2);
}

TEST(PeriodicSync, ABurstOfBytesIsSyncedAtOnceRatherThanAtTheSecond) {
  std::atomic<int> syncs{0};
  PeriodicSync periodic([&] { ++syncs; });
  periodic.NoteWrite(1);
  const auto first_sync = WaitForSyncs(syncs, 1);
  periodic.NoteWrite(PeriodicSync::kBurstBytes / 2);
  periodic.NoteWrite(PeriodicSync::kBurstBytes / 2);
  const auto second_sync = WaitForSyncs(syncs, 2);
  periodic.NoteWrite(1);  // a small write after it waits for the second
  const auto third_sync = WaitForSyncs(syncs, 3);
  EXPECT_GE(third_sync - second_sync, std::chrono::milliseconds(950));
  EXPECT_LT(second_sync - first_sync, third_sync - second_sync);
  EXPECT_FALSE(periodic.Stop());
  EXPECT_EQ(syncs, 3);
}

TEST(PeriodicSync, AFailureCountsOnceItsSyncHasEndedAndTheWriterNeverWaitsForIt) {
  std::atomic<bool> syncing{false};
  std::atomic<bool> release{false};
  std::atomic<bool> released{false};  // the writer went on while the sync was held
  PeriodicSync periodic([&] {
    syncing = true;
    released = test::Eventually([&] { return release.load(); }, std::chrono::seconds(10));
    throw std::runtime_error("the disk refused");
  });
  periodic.NoteWrite();
  ASSERT_TRUE(test::Eventually([&] { return syncing.load(); }));
  EXPECT_FALSE(periodic.Failed());  // the sync is still under way
  periodic.NoteWrite();             // nor does a write wait
  release = true;
  EXPECT_TRUE(test::Eventually([&] { return periodic.Failed(); }));
  EXPECT_TRUE(released);
  periodic.Stop();
  EXPECT_TRUE(periodic.Failed());  // for good
}

}  // namespace
}  // namespace ionlog
