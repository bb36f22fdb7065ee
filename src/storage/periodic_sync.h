// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps an open table's data on the disk: after writes, the file is synced
// from a background thread as soon as the last sync is a second old, so a
// power cut loses at most the last second of rows and the writing thread
// never waits for the disk. During a burst of writes it is also synced as
// each few megabytes come, so that the disk works beside the writer and the
// last sync has little left. A failed sync is kept, for the owner to report
// at its next write.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace ionlog {

// What is synced with a table's rows, just before them (the journal of
// changes beside the data file), so that it is on the disk no later than the
// rows it describes. Shared by the table and its open file; Set may come from
// another thread than the sync's.
class SyncCompanion {
 public:
  // sync may throw IoError, which fails the rows' sync as their own failure
  // would; an empty one ends it. Waits for a sync under way.
  void Set(std::function<void()> sync) {
    std::lock_guard lock(mutex_);
    sync_ = std::move(sync);
  }
  void Sync() {
    std::lock_guard lock(mutex_);
    if (sync_) sync_();
  }

 private:
  std::mutex mutex_;
  std::function<void()> sync_;
};

class PeriodicSync {
 public:
  // Written bytes that are synced at once rather than at the second.
  static constexpr std::int64_t kBurstBytes = 8 << 20;

  // sync runs on the background thread; an exception from it marks the sync
  // failed for good (Failed()).
  explicit PeriodicSync(std::function<void()> sync);
  ~PeriodicSync();  // stops the thread; the owner syncs for the last time
  PeriodicSync(const PeriodicSync&) = delete;
  PeriodicSync& operator=(const PeriodicSync&) = delete;

  // bytes were written: sync within a second of the last sync, or now when
  // kBurstBytes have come since it.
  void NoteWrite(std::int64_t bytes = 0);
  // Stops the thread; returns whether a write is still unsynced.
  bool Stop();
  // Whether a background sync has failed: data written before it may be
  // lost. A sync under way is not waited for: its failure counts from when
  // it ends (after Stop(), every sync has ended).
  bool Failed() const { return failed_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Run();

  std::function<void()> sync_;
  std::mutex mutex_;
  // A plain flag under mutex_, not a stop token: MinGW's libstdc++ can lose
  // the wake-up of a wait that a stop request interrupts.
  std::condition_variable wake_;
  bool stopping_ = false;
  bool dirty_ = false;
  std::int64_t unsynced_bytes_ = 0;
  std::atomic<bool> failed_ = false;
  Clock::time_point last_sync_{};
  std::thread thread_;  // started by the first write
};

}  // namespace ionlog
