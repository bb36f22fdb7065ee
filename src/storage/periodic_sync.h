// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps an open table's data on the disk: after writes, the file is synced
// from a background thread as soon as the last sync is a second old, so a
// power cut loses at most the last second of rows and the GUI thread never
// waits for the disk. A failed sync is kept, for the owner to report at its
// next write.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ionlog {

class PeriodicSync {
 public:
  // sync runs on the background thread; an exception from it marks the sync
  // failed for good (Failed()).
  explicit PeriodicSync(std::function<void()> sync);
  ~PeriodicSync();  // stops the thread; the owner syncs for the last time
  PeriodicSync(const PeriodicSync&) = delete;
  PeriodicSync& operator=(const PeriodicSync&) = delete;

  // Something was written: sync within a second of the last sync.
  void NoteWrite();
  // Stops the thread; returns whether a write is still unsynced.
  bool Stop();
  // Whether a background sync has failed: data written before it may be lost.
  // A sync under way is waited for, so that its outcome counts.
  bool Failed() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Run();

  std::function<void()> sync_;
  mutable std::mutex mutex_;
  // A plain flag under mutex_, not a stop token: MinGW's libstdc++ can lose
  // the wake-up of a wait that a stop request interrupts.
  std::condition_variable wake_;
  mutable std::condition_variable synced_;
  bool stopping_ = false;
  bool dirty_ = false;
  bool failed_ = false;
  bool syncing_ = false;
  Clock::time_point last_sync_{};
  std::thread thread_;  // started by the first write
};

}  // namespace ionlog
