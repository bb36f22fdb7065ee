// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line to the meter: the few operations the protocol needs, with a
// byte-exact read-ahead and whole-block time-outs. One object is used by one
// worker thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace ionlog {

// Why a port could not be opened, in the terms the operator can act on. Each
// platform's port sorts its own error codes into these (a COM port that Windows
// refuses with "access denied" is held by another program: kInUse). A
// terminal whose exclusive flag refuses the open (kExclusiveFlag) may have been
// left so by a program long gone.
enum class PortOpenFailure {
  kNoSuchDevice,
  kPermissionDenied,
  kInUse,
  kExclusiveFlag,
  kNotASerialPort,
  kOther
};

// Opening a port failed; what() names the port and the system's reason.
class SerialPortError : public std::runtime_error {
 public:
  // system_reason: the system's own words for the error ("Permission denied").
  SerialPortError(const std::string& port, PortOpenFailure failure, std::string system_reason);

  PortOpenFailure Failure() const { return failure_; }
  const std::string& SystemReason() const { return system_reason_; }

 private:
  PortOpenFailure failure_;
  std::string system_reason_;
};

// The line shown under "Error 10.12": the system's reason and what to do about
// it for a SerialPortError, the message of any other failure to open.
std::string PortOpenReason(const std::exception& error);

class SerialPort {
 public:
  virtual ~SerialPort() = default;  // closing purges, drops RTS and DTR, releases the device

  // Opens the named port for exclusive use, raises DTR and RTS and empties both
  // directions. Throws SerialPortError naming the port.
  virtual void Open(const std::string& name) = 0;
  // Raw 8N1 at baud, no flow control. Failure leaves LastError() non-zero.
  virtual void Configure(int baud) = 0;
  // Drops everything queued for sending, received by the driver, and read ahead.
  virtual void Purge() = 0;
  virtual void Send(const std::uint8_t* data, std::size_t count) = 0;
  virtual void SendByte(std::uint8_t byte) = 0;
  // The next byte, or 0 when none arrived within timeout_ms (LastError() then
  // reports the time-out).
  virtual std::uint8_t ReceiveByte(int timeout_ms) = 0;
  // Up to count bytes; timeout_ms covers the whole block. Returns how many arrived.
  virtual std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) = 0;
  // 0 after a successful call, non-zero after a failed one.
  virtual int LastError() const = 0;
  // Whether a call failed since the port was opened (the device has gone:
  // hang-up, EIO, ENXIO, its node removed; or any other error): the port is
  // to be opened again.
  // A port that cannot tell answers false.
  virtual bool Lost() const { return false; }
  // Waits ms milliseconds (the protocol's pauses). A scripted port may skip it.
  virtual void Pause(int ms) = 0;
};

// A port that opens names registered with RegisterVirtualPort ("DEMO") as
// their factory's port and every other name with this platform's port
// (termios on POSIX; Win32 behind _WIN32).
std::unique_ptr<SerialPort> MakeSerialPort();

}  // namespace ionlog
