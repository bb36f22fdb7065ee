// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated meter's end of the line: a new pseudo-terminal (POSIX), the
// instrument's side of a serial port, such as one end of a null-modem pair, or
// the far end of a line inside the process (in_process_line.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace ionlog {

class MeterLine {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~MeterLine() = default;
  // What the program opens as its serial port.
  virtual const std::string& PortName() const = 0;
  // Appends the bytes that arrived to input and returns true; false when the
  // deadline passed first or Wake() was called.
  virtual bool Receive(std::deque<std::uint8_t>& input, Clock::time_point deadline) = 0;
  // Sends bytes; when nobody takes them for a while the rest is dropped.
  virtual void Send(const std::uint8_t* data, std::size_t count) = 0;
  // Sleeps until the deadline or Wake().
  virtual void Nap(Clock::time_point deadline) = 0;
  // Ends the current wait and every later one; callable from any thread.
  virtual void Wake() = 0;
};

// A new pseudo-terminal; PortName() is its slave side. Throws
// std::runtime_error, always on Windows, which has none.
std::unique_ptr<MeterLine> OpenPseudoTerminalLine();
// The named serial port at 9600 8N1. Throws SerialPortError.
std::unique_ptr<MeterLine> OpenSerialPortLine(const std::string& port);

}  // namespace ionlog
