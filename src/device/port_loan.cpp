// SPDX-License-Identifier: GPL-3.0-or-later
// A plain FIFO of worker ids: queued set commands reach the meter in the order
// the operator chose them.
#include "device/port_loan.h"

#include <algorithm>

namespace ionlog {

void PortLoan::Lend(SerialPort& port) {
  std::lock_guard lock(mutex_);
  port_ = &port;
  lending_ = true;
}

bool PortLoan::Enqueue(std::uint64_t borrower) {
  std::lock_guard lock(mutex_);
  if (!lending_) return false;
  queue_.push_back(borrower);
  return true;
}

SerialPort& PortLoan::WaitForTurn(std::uint64_t borrower) {
  std::unique_lock lock(mutex_);
  left_.wait(lock, [&] { return queue_.front() == borrower; });
  return *port_;
}

void PortLoan::Leave(std::uint64_t borrower) {
  std::lock_guard lock(mutex_);
  std::erase(queue_, borrower);
  left_.notify_all();
}

void PortLoan::TakeBack() {
  std::unique_lock lock(mutex_);
  lending_ = false;
  left_.wait(lock, [&] { return queue_.empty(); });
  port_ = nullptr;
}

}  // namespace ionlog
