// SPDX-License-Identifier: GPL-3.0-or-later
// Wraps a real port and records every byte read, so tests over a live line can
// count read slots instead of measuring wall time.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "device/serial_port.h"

namespace ionlog::testing {

class CountingPort : public SerialPort {
 public:
  struct ByteRead {
    int timeout_ms;
    std::uint8_t byte;
    bool timed_out;
  };

  explicit CountingPort(SerialPort& port) : port_(port) {}

  bool skip_pauses = false;          // for exchanges whose pause only waits for the line
  std::vector<ByteRead> byte_reads;  // read by the thread that reads the port
  std::atomic<int> byte_read_count{0};

  void Open(const std::string& name) override { port_.Open(name); }
  void Configure(int baud) override { port_.Configure(baud); }
  void Purge() override { port_.Purge(); }
  void Send(const std::uint8_t* data, std::size_t count) override { port_.Send(data, count); }
  void SendByte(std::uint8_t byte) override { port_.SendByte(byte); }
  std::uint8_t ReceiveByte(int timeout_ms) override {
    const std::uint8_t byte = port_.ReceiveByte(timeout_ms);
    byte_reads.push_back({timeout_ms, byte, port_.LastError() != 0});
    ++byte_read_count;
    return byte;
  }
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) override {
    return port_.ReceiveBlock(buffer, count, timeout_ms);
  }
  int LastError() const override { return port_.LastError(); }
  bool Lost() const override { return port_.Lost(); }
  void Pause(int ms) override {
    if (!skip_pauses) port_.Pause(ms);
  }

 private:
  SerialPort& port_;
};

}  // namespace ionlog::testing
