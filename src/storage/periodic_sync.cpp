// SPDX-License-Identifier: GPL-3.0-or-later
// Background syncing of an open table file.
#include "storage/periodic_sync.h"

#include <utility>

namespace ionlog {

PeriodicSync::PeriodicSync(std::function<void()> sync) : sync_(std::move(sync)) {}

PeriodicSync::~PeriodicSync() { Stop(); }

void PeriodicSync::NoteWrite() {
  std::lock_guard lock(mutex_);
  if (dirty_) return;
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
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  std::lock_guard lock(mutex_);
  return dirty_;
}

bool PeriodicSync::Failed() const {
  std::unique_lock lock(mutex_);
  synced_.wait(lock, [this] { return !syncing_; });
  return failed_;
}

void PeriodicSync::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!dirty_) {
      wake_.wait(lock, [this] { return dirty_ || stopping_; });
      continue;
    }
    Clock::time_point due = last_sync_ + std::chrono::seconds(1);
    if (Clock::now() < due) {
      wake_.wait_until(lock, due, [this] { return stopping_; });
      continue;
    }
    dirty_ = false;
    syncing_ = true;
    last_sync_ = Clock::now();
    lock.unlock();
    bool synced = true;
    try {
      sync_();
    } catch (...) {
      synced = false;
    }
    lock.lock();
    if (!synced) failed_ = true;
    syncing_ = false;
    synced_.notify_all();
  }
}

}  // namespace ionlog
