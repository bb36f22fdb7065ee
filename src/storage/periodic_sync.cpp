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
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  } else {
    wake_.notify_one();
  }
}

bool PeriodicSync::Stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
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

void PeriodicSync::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!dirty_) {
      wake_.wait(lock, stop, [this] { return dirty_; });
      continue;
    }
    Clock::time_point due = last_sync_ + std::chrono::seconds(1);
    if (Clock::now() < due) {
      wake_.wait_until(lock, stop, due, [] { return false; });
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
