// SPDX-License-Identifier: GPL-3.0-or-later
// Background syncing of an open table file.
#include "storage/periodic_sync.h"

#include <utility>

namespace ionlog {

// A background thread, started by the first write, runs the sync callback. NoteWrite records
// writes under mutex_ and wakes it; Stop ends it. The mutex is free during a sync, so writers
// don't wait for the disk.
PeriodicSync::PeriodicSync(std::function<void()> sync) : sync_(std::move(sync)) {}

PeriodicSync::~PeriodicSync() { Stop(); }

void PeriodicSync::NoteWrite(std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  unsynced_bytes_ += bytes;
  // The thread is already due to sync these bytes.
  if (dirty_ && unsynced_bytes_ < kBurstBytes) return;
  dirty_ = true;
  if (!thread_.joinable()) {
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
  } else {
    wake_.notify_one();
  }
}

bool PeriodicSync::Stop() {
  if (thread_.joinable()) {
    {
      // Set under the mutex, or a wait just about to start could miss the wake-up.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  std::lock_guard lock(mutex_);
  return dirty_;
}

void PeriodicSync::Run() {
  std::unique_lock lock(mutex_);
  auto burst = [this] { return unsynced_bytes_ >= kBurstBytes; };
  while (!stopping_) {
    if (!dirty_) {
      wake_.wait(lock, [this] { return dirty_ || stopping_; });
      continue;
    }
    Clock::time_point due = last_sync_ + std::chrono::seconds(1);
    if (Clock::now() < due && !burst()) {
      wake_.wait_until(lock, due, [&] { return stopping_ || burst(); });
      continue;
    }
    // Cleared before the sync, so a write arriving during it counts for the next one.
    dirty_ = false;
    unsynced_bytes_ = 0;
    last_sync_ = Clock::now();
    lock.unlock();
    try {
      sync_();
    } catch (...) {
      failed_ = true;
    }
    lock.lock();
  }
}

}  // namespace ionlog
