// The port implementation of this platform.
#include "device/serial_port.h"

#ifdef _WIN32
#include "device/win32_serial_port.h"
#else
#include "device/posix_serial_port.h"
#endif

namespace ionlog {

std::unique_ptr<SerialPort> MakeSerialPort() {
#ifdef _WIN32
  return std::make_unique<Win32SerialPort>();
#else
  return std::make_unique<PosixSerialPort>();
#endif
}

}  // namespace ionlog
