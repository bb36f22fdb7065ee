// SPDX-License-Identifier: GPL-3.0-or-later
// The settings worker's open port, lent to the set commands that its dialog
// starts: one borrower at a time, in the order they queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "device/serial_port.h"

namespace ionlog {

class PortLoan {
 public:
  // The owner offers port while its dialog is shown.
  void Lend(SerialPort& port);
  // Queues a borrower (a worker id); false when the port is not lent.
  bool Enqueue(std::uint64_t borrower);
  // Waits until every borrower queued earlier has left.
  SerialPort& WaitForTurn(std::uint64_t borrower);
  // The borrower is done with the port, or gives up its place.
  void Leave(std::uint64_t borrower);
  // The owner takes the port back: nobody may queue any more, and it returns
  // when every queued borrower has left.
  void TakeBack();

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  SerialPort* port_ = nullptr;
  bool lending_ = false;  // from Lend to TakeBack
  std::deque<std::uint64_t> queue_;
};

}  // namespace ionlog
