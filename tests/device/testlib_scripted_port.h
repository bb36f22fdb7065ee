// SPDX-License-Identifier: GPL-3.0-or-later
// A SerialPort that plays a script of read results and records what the code
// under test did with it, for exact read counts without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "device/serial_port.h"

namespace ionlog::testing {

class ScriptedPort : public SerialPort {
 public:
  // A read slot that ends in a time-out.
  static constexpr std::optional<std::uint8_t> kTimeout = std::nullopt;

  // Each entry answers one byte read (or feeds one byte of a block read);
  // kTimeout makes that read time out. After the script, every read times out.
  void Script(const std::vector<std::optional<std::uint8_t>>& reads);
  void ScriptBytes(const std::vector<std::uint8_t>& bytes);
  void ScriptTimeouts(int count);
  // The device goes once the reads so far scripted are used up.
  void ScriptVanish();

  // Called before each ReceiveByte with its 1-based number.
  std::function<void(int read_number)> before_read;

  std::vector<int> byte_read_timeouts;  // time-out of every ReceiveByte, in order
  std::vector<int> block_read_timeouts;
  std::vector<std::uint8_t> sent;
  std::vector<int> pauses;
  int purges = 0;
  // Once set (for example by before_read), the device has gone: every read fails.
  bool lost = false;

  void Open(const std::string&) override {}
  void Configure(int) override { last_error_ = 0; }
  void Purge() override { ++purges; }
  void Send(const std::uint8_t* data, std::size_t count) override;
  void SendByte(std::uint8_t byte) override { Send(&byte, 1); }
  std::uint8_t ReceiveByte(int timeout_ms) override;
  std::size_t ReceiveBlock(std::uint8_t* buffer, std::size_t count, int timeout_ms) override;
  int LastError() const override { return last_error_; }
  bool Lost() const override { return lost; }
  void Pause(int ms) override { pauses.push_back(ms); }

 private:
  // Marks the port lost once the script has been read up to vanish_at_.
  void CheckVanished();

  std::deque<std::optional<std::uint8_t>> script_;
  std::size_t consumed_ = 0;
  std::size_t vanish_at_ = static_cast<std::size_t>(-1);
  int last_error_ = 0;
};

}  // namespace ionlog::testing
