// SPDX-License-Identifier: GPL-3.0-or-later
// SerialPort over the Win32 communications functions: exclusive CreateFileW
// on \\.\COMn (so COM10 and above open too), DCB 8N1 with DTR and RTS raised,
// a 4096-byte driver buffer and read-ahead, and COMMTIMEOUTS for the waits.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <cstdint>
#include <string>

#include "device/read_ahead_port.h"

namespace ionlog {

class Win32SerialPort final : public ReadAheadPort {
 public:
  Win32SerialPort() = default;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;
  ~Win32SerialPort() override;

  // "COM7" opens \\.\COM7; a name that starts with "\\" is used as is.
  void Open(const std::string& name) override;
  void Configure(int baud) override;
  void Purge() override;
  void Send(const std::uint8_t* data, std::size_t count) override;
  void SendByte(std::uint8_t byte) override;
  bool Lost() const override { return lost_; }
  void Pause(int ms) override;

 private:
  void Close();
  bool FillReadAhead(Clock::time_point deadline) override;
  // Sets the read time-out of the next ReadFile: wait up to timeout_ms for
  // the whole count, or with 0 return at once with what the driver holds.
  // False (GetLastError() tells why) when refused.
  bool SetReadTimeout(int timeout_ms);
  // Keeps error as the last error and marks the port lost: a serial port
  // that fails is opened again.
  void Fail(unsigned long error);

  void* handle_ = nullptr;      // HANDLE; nullptr while closed
  void* port_claim_ = nullptr;  // HANDLE of the named object that claims the port
  int read_timeout_ms_ = -1;    // the one set in the driver; -1: none yet
  bool lost_ = false;
};

}  // namespace ionlog

#endif  // _WIN32
