// SPDX-License-Identifier: GPL-3.0-or-later
// The port by name (a virtual one or this platform's), and what a failed open
// tells the operator.
#include "device/serial_port.h"

#include <utility>

#include "device/virtual_port.h"

#ifdef _WIN32
#include "device/win32_serial_port.h"
#else
#include "device/posix_serial_port.h"
#endif

namespace ionlog {

// Picks the port behind a name and turns a failure to open into text for the operator.
// MakeSerialPort returns a PortByName, whose Open tries the virtual ports first and falls back to
// the platform's; later calls are forwarded to the port it chose. When an open fails with a
// SerialPortError, PortOpenReason joins the system's reason with advice chosen by the failure
// kind.
SerialPortError::SerialPortError(const std::string& port, PortOpenFailure failure,
                                 std::string system_reason)
    : std::runtime_error("cannot open serial port " + port + ": " + system_reason),
      failure_(failure),
      system_reason_(std::move(system_reason)) {}

std::string PortOpenReason(const std::exception& error) {
  // The pointer form of dynamic_cast yields null for another exception type instead of throwing,
  // and that exception's own message is then returned unchanged.
  const auto* port_error = dynamic_cast<const SerialPortError*>(&error);
  if (port_error == nullptr) return error.what();
  const char* advice = nullptr;
  switch (port_error->Failure()) {
    case PortOpenFailure::kNoSuchDevice:
      advice = "no such device; check the port name and that the adapter is plugged in";
      break;
    case PortOpenFailure::kPermissionDenied:
      advice = "add your user to the group dialout and log in again";
      break;
    case PortOpenFailure::kInUse:
      advice = "in use by another program; close it and try again";
      break;
    case PortOpenFailure::kExclusiveFlag:
      advice = "the port is locked by an earlier program; unplug it or ask an administrator";
      break;
    case PortOpenFailure::kNotASerialPort:
      advice = "not a serial port; choose another port";
      break;
    case PortOpenFailure::kOther:
      // There is nothing specific to advise, so this case returns before the join below. A new
      // enumerator needs its own advice or return, because advice must not be null there.
      return port_error->SystemReason();
  }
  return port_error->SystemReason() + " — " + advice;
}

namespace {

std::unique_ptr<SerialPort> MakePlatformPort() {
#ifdef _WIN32
  return std::make_unique<Win32SerialPort>();
#else
  return std::make_unique<PosixSerialPort>();
#endif
}

// Hands every call to the port of the name last opened.
class PortByName final : public SerialPort {
 public:
  void Open(const std::string& name) override {
    port_.reset();  // closes the line before another opens
    port_ = MakeVirtualPort(name);
    if (!port_) port_ = MakePlatformPort();
    // If this throws, port_ already holds the new port and the previous line stays closed.
    port_->Open(name);
  }
  void Configure(int baud) override { port_->Configure(baud); }
  void Purge() override { port_->Purge(); }
  void Send(const std::uint8_t* data, std::size_t count) override { port_->Send(data, count); }
  void SendByte(std::uint8_t byte) override { port_->SendByte(byte); }
  std::uint8_t ReceiveByte(int timeout_ms) override { return port_->ReceiveByte(timeout_ms); }
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) override {
    return port_->ReceiveBlock(buffer, count, timeout_ms);
  }
  int LastError() const override { return port_->LastError(); }
  bool Lost() const override { return port_->Lost(); }
  void Pause(int ms) override { port_->Pause(ms); }

 private:
  // Starting with a platform port keeps port_ non-null, so the forwarding calls have a target even
  // before the first Open.
  std::unique_ptr<SerialPort> port_ = MakePlatformPort();
};

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() { return std::make_unique<PortByName>(); }

}  // namespace ionlog
