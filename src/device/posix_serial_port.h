// SerialPort over POSIX termios: exclusive open, raw 8N1, a 4096-byte
// read-ahead and poll()-based waits that never spin, even on a vanished device.
#pragma once

#ifndef _WIN32

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "device/serial_port.h"

namespace ionlog {

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort() = default;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  ~PosixSerialPort() override;

  // A bare name ("ttyUSB0") means /dev/ttyUSB0, an absolute path is used as
  // is, and a registered virtual name ("DEMO") opens the terminal behind it.
  void Open(const std::string& name) override;
  void Configure(int baud) override;
  void Purge() override;
  void Send(const std::uint8_t* data, std::size_t count) override;
  void SendByte(std::uint8_t byte) override;
  std::uint8_t ReceiveByte(int timeout_ms) override;
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) override;
  int LastError() const override { return last_error_; }
  bool Lost() const override { return lost_; }
  void Pause(int ms) override;

 private:
  using Clock = std::chrono::steady_clock;

  void OpenDevice(const std::string& name, const std::string& path);
  void Close();
  // Refills the empty read-ahead with whatever the driver holds, waiting until
  // deadline for the first byte. False on time-out or a vanished device.
  bool FillReadAhead(Clock::time_point deadline);
  // Keeps error as the last error; an error that means the device has gone
  // marks the port lost.
  void Fail(int error);

  int fd_ = -1;
  std::array<std::uint8_t, 4096> read_ahead_{};
  std::size_t head_ = 0;  // next byte to return
  std::size_t tail_ = 0;  // one past the last byte read ahead
  int last_error_ = 0;
  bool lost_ = false;
  std::shared_ptr<void> virtual_endpoint_;  // outlives fd_
};

}  // namespace ionlog

#endif  // _WIN32
