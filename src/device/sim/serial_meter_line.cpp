// SPDX-License-Identifier: GPL-3.0-or-later
// The meter on a serial port of this system, through the program's own port
// layer. Waits are cut into short slices so that Wake() ends them soon.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "device/serial_port.h"
#include "device/sim/meter_line.h"

namespace ionlog {
namespace {

constexpr int kBaud = 9600;
// The longest a receive waits before it looks at Wake() again.
constexpr std::chrono::milliseconds kSlice{20};

class SerialPortLine final : public MeterLine {
 public:
  explicit SerialPortLine(const std::string& port) : name_(port), port_(MakeSerialPort()) {
    port_->Open(port);
    port_->Configure(kBaud);
    if (port_->LastError() != 0) {
      throw SerialPortError(
          port, PortOpenFailure::kNotASerialPort,
          "cannot set 9600 8N1 (error " + std::to_string(port_->LastError()) + ")");
    }
  }

  const std::string& PortName() const override { return name_; }

  bool Receive(std::deque<std::uint8_t>& input, Clock::time_point deadline) override {
    while (!woken_) {
      const auto slice =
          std::min(kSlice, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
      const int ms = static_cast<int>(std::max<std::int64_t>(slice.count(), 0));
      const std::uint8_t first = port_->ReceiveByte(ms);
      if (port_->LastError() == 0) {
        input.push_back(first);
        std::uint8_t rest[512];
        const std::size_t n = port_->ReceiveBlock(rest, sizeof rest, 0);
        input.insert(input.end(), rest, rest + n);
        return true;
      }
      if (Clock::now() >= deadline) return false;
    }
    return false;
  }

  void Send(const std::uint8_t* data, std::size_t count) override { port_->Send(data, count); }

  void Nap(Clock::time_point deadline) override {
    std::unique_lock lock(mutex_);
    woke_.wait_until(lock, deadline, [this] { return woken_.load(); });
  }

  void Wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    woke_.notify_all();
  }

 private:
  std::string name_;
  std::unique_ptr<SerialPort> port_;
  std::atomic<bool> woken_{false};
  std::mutex mutex_;
  std::condition_variable woke_;
};

}  // namespace

std::unique_ptr<MeterLine> OpenSerialPortLine(const std::string& port) {
  return std::make_unique<SerialPortLine>(port);
}

}  // namespace ionlog
