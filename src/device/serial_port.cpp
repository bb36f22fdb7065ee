// The port implementation of this platform, and what a failed open tells the operator.
#include "device/serial_port.h"

#include <utility>

#ifdef _WIN32
#include "device/win32_serial_port.h"
#else
#include "device/posix_serial_port.h"
#endif

namespace ionlog {

SerialPortError::SerialPortError(const std::string& port, PortOpenFailure failure,
                                 std::string system_reason)
    : std::runtime_error("cannot open serial port " + port + ": " + system_reason),
      failure_(failure),
      system_reason_(std::move(system_reason)) {}

std::string PortOpenReason(const std::exception& error) {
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
      return port_error->SystemReason();
  }
  return port_error->SystemReason() + " — " + advice;
}

std::unique_ptr<SerialPort> MakeSerialPort() {
#ifdef _WIN32
  return std::make_unique<Win32SerialPort>();
#else
  return std::make_unique<PosixSerialPort>();
#endif
}

}  // namespace ionlog
