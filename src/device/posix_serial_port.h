// SPDX-License-Identifier: GPL-3.0-or-later
// SerialPort over POSIX termios: exclusive open, raw 8N1, a 4096-byte
// read-ahead and poll()-based waits that never spin, even on a vanished device.
#pragma once

#ifndef _WIN32

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "device/read_ahead_port.h"

namespace ionlog {

class PosixSerialPort final : public ReadAheadPort {
 public:
  PosixSerialPort() = default;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  ~PosixSerialPort() override;

  // A bare name ("ttyUSB0") means /dev/ttyUSB0, an absolute path is used as is.
  void Open(const std::string& name) override;
  void Configure(int baud) override;
  void Purge() override;
  void Send(const std::uint8_t* data, std::size_t count) override;
  void SendByte(std::uint8_t byte) override;
  bool Lost() const override { return lost_; }
  void Pause(int ms) override;

 private:
  void OpenDevice(const std::string& name, const std::string& path);
  void Close();
  bool FillReadAhead(Clock::time_point deadline) override;
  // Keeps error as the last error and marks the port lost: a serial port
  // that fails is opened again.
  void Fail(int error);

  int fd_ = -1;
  bool lost_ = false;
};

}  // namespace ionlog

#endif  // _WIN32
