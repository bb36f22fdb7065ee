// SPDX-License-Identifier: GPL-3.0-or-later
// Both ends of the in-process line: two byte queues under one mutex.
#include "device/sim/in_process_line.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "device/read_ahead_port.h"

namespace ionlog {
namespace {

// What a serial driver holds for a program that does not read; more is lost.
constexpr std::size_t kDriverBuffer = 4096;

// Joins the program's port to a served far end through a shared Wire. InProcessPort::Open creates
// the Wire and hands a FarEnd to the starter; from then on, what one side sends is queued until
// the other side takes it. Both ends own the Wire jointly, so it outlives whichever goes first.
// far_end_closed tells the port that its device has gone, while woken ends the far end's own
// waits.
int ErrorCode(std::errc error) { return static_cast<int>(error); }

struct Wire {
  std::mutex mutex;
  // One condition serves both directions and both flags, so senders notify all waiters and each
  // waiter rechecks its own predicate.
  std::condition_variable changed;
  std::deque<std::uint8_t> to_meter;
  std::deque<std::uint8_t> to_program;
  bool far_end_closed = false;  // the device has vanished
  bool woken = false;           // the far end's waits are over
};

class FarEnd final : public MeterLine {
 public:
  FarEnd(std::shared_ptr<Wire> wire, std::string name)
      : wire_(std::move(wire)), name_(std::move(name)) {}
  ~FarEnd() override {
    std::lock_guard lock(wire_->mutex);
    wire_->far_end_closed = true;
    wire_->changed.notify_all();
  }

  const std::string& PortName() const override { return name_; }

  bool Receive(std::deque<std::uint8_t>& input, Clock::time_point deadline) override {
    std::unique_lock lock(wire_->mutex);
    wire_->changed.wait_until(lock, deadline,
                              [&] { return wire_->woken || !wire_->to_meter.empty(); });
    // woken wins over waiting bytes. Nothing clears it again, so after Wake each later Receive
    // returns false without waiting for its deadline.
    if (wire_->woken || wire_->to_meter.empty()) return false;
    // Appending keeps bytes the caller has not yet used ahead of the new ones.
    input.insert(input.end(), wire_->to_meter.begin(), wire_->to_meter.end());
    wire_->to_meter.clear();
    return true;
  }

  void Send(const std::uint8_t* data, std::size_t count) override {
    std::lock_guard lock(wire_->mutex);
    // The inner min keeps the unsigned subtraction from wrapping. With 4000 bytes queued there is
    // room for 96, so a send of 200 loses its last 104.
    const std::size_t room = kDriverBuffer - std::min(kDriverBuffer, wire_->to_program.size());
    wire_->to_program.insert(wire_->to_program.end(), data, data + std::min(count, room));
    wire_->changed.notify_all();
  }

  void Nap(Clock::time_point deadline) override {
    std::unique_lock lock(wire_->mutex);
    // Arriving bytes notify this condition too, but the predicate looks only at woken, so traffic
    // does not cut the nap short.
    wire_->changed.wait_until(lock, deadline, [&] { return wire_->woken; });
  }

  void Wake() override {
    std::lock_guard lock(wire_->mutex);
    wire_->woken = true;
    wire_->changed.notify_all();
  }

 private:
  std::shared_ptr<Wire> wire_;
  std::string name_;
};

class InProcessPort final : public ReadAheadPort {
 public:
  explicit InProcessPort(LinePeerStarter start) : start_(std::move(start)) {}
  InProcessPort(const InProcessPort&) = delete;
  InProcessPort& operator=(const InProcessPort&) = delete;
  ~InProcessPort() override { Close(); }

  void Open(const std::string& name) override {
    Close();
    auto wire = std::make_shared<Wire>();
    // wire_ is set only after the starter returns. If the starter throws, the port stays closed
    // and Usable reports bad_file_descriptor.
    peer_ = start_(std::make_unique<FarEnd>(wire, name));
    wire_ = std::move(wire);
    last_error_ = 0;
  }

  void Configure(int) override {
    if (Usable()) last_error_ = 0;
  }

  void Purge() override {
    DropReadAhead();
    // Usable locks the mutex through Lost, and a std::mutex must not be locked twice by one
    // thread, so this check has to finish before the lock below. Send and FillReadAhead keep the
    // same order.
    if (!Usable()) return;
    std::lock_guard lock(wire_->mutex);
    wire_->to_meter.clear();
    wire_->to_program.clear();
    last_error_ = 0;
  }

  void Send(const std::uint8_t* data, std::size_t count) override {
    if (!Usable()) return;
    std::lock_guard lock(wire_->mutex);
    wire_->to_meter.insert(wire_->to_meter.end(), data, data + count);
    wire_->changed.notify_all();
    last_error_ = 0;
  }

  void SendByte(std::uint8_t byte) override { Send(&byte, 1); }

  bool Lost() const override {
    if (!wire_) return false;
    std::lock_guard lock(wire_->mutex);
    return wire_->far_end_closed;
  }

  void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  // Sets the last error and answers false when the port is closed or its device gone.
  bool Usable() {
    if (!wire_) {
      last_error_ = ErrorCode(std::errc::bad_file_descriptor);
    } else if (Lost()) {
      last_error_ = ErrorCode(std::errc::io_error);
    } else {
      return true;
    }
    return false;
  }

  bool FillReadAhead(Clock::time_point deadline) override {
    if (!Usable()) return false;
    std::unique_lock lock(wire_->mutex);
    wire_->changed.wait_until(lock, deadline,
                              [&] { return !wire_->to_program.empty() || wire_->far_end_closed; });
    if (wire_->to_program.empty()) {
      // An empty queue after the wait means that the far end closed or the deadline passed; the
      // flag tells the two apart.
      last_error_ = ErrorCode(wire_->far_end_closed ? std::errc::io_error : std::errc::timed_out);
      return false;
    }
    const std::size_t count = std::min(wire_->to_program.size(), read_ahead_.size());
    // Copying over the start of the buffer loses nothing, because the receive calls refill only
    // once head_ has reached tail_.
    std::copy_n(wire_->to_program.begin(), count, read_ahead_.begin());
    wire_->to_program.erase(wire_->to_program.begin(),
                            wire_->to_program.begin() + static_cast<std::ptrdiff_t>(count));
    head_ = 0;
    tail_ = count;
    return true;
  }

  // The far end's server ends first, so that it closes its end of the line.
  void Close() {
    peer_.reset();
    wire_.reset();
    DropReadAhead();
  }

  LinePeerStarter start_;
  std::shared_ptr<void> peer_;
  std::shared_ptr<Wire> wire_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeInProcessPort(LinePeerStarter start) {
  return std::make_unique<InProcessPort>(std::move(start));
}

}  // namespace ionlog
