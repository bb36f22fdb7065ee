// Keeps an open table's data on the disk: after writes, the file is synced
// from a background thread as soon as the last sync is a second old, so a
// power cut loses at most the last second of rows and the GUI thread never
// waits for the disk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ionlog {

class PeriodicSync {
 public:
  // sync runs on the background thread; its exceptions are dropped (the
  // owner's own sync at close reports a failing disk).
  explicit PeriodicSync(std::function<void()> sync);
  ~PeriodicSync();  // stops the thread; the owner syncs for the last time
  PeriodicSync(const PeriodicSync&) = delete;
  PeriodicSync& operator=(const PeriodicSync&) = delete;

  // Something was written: sync within a second of the last sync.
  void NoteWrite();
  // Stops the thread; returns whether a write is still unsynced.
  bool Stop();

 private:
  using Clock = std::chrono::steady_clock;
  void Run(std::stop_token stop);

  std::function<void()> sync_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool dirty_ = false;
  Clock::time_point last_sync_{};
  std::jthread thread_;  // started by the first write
};

}  // namespace ionlog
