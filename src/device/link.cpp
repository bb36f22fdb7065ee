// SPDX-License-Identifier: GPL-3.0-or-later
// The link handshake and the request/reply exchanges.
#include "device/link.h"

#include <cmath>

#include "device/frame_trace.h"

namespace ionlog {

namespace {

// Carries out the meter's exchanges on a port that the caller supplies. WaitForLink finds the
// moment when a request may go out, SendCommandFrame sends it, and ReceiveReply or ReceiveClearAck
// takes the answer; notebook blocks are read and acknowledged one at a time. Nothing is remembered
// between calls, so keeping this order is up to the caller. Failures come back as false or a byte
// count.
constexpr int kLinkAttempts = 3;
constexpr int kFirstSynTimeoutMs = 900;
constexpr int kSlotMs = 20;
constexpr int kSecondSynReads = 89;
// The meter paces its SYNs; a second SYN within these reads is a burst.
constexpr int kMinSecondSynRead = 11;
constexpr int kReplyStartReads = 29;
constexpr int kReplyBlockTimeoutMs = 250;
constexpr int kClearPauseMs = 2000;
constexpr int kClearAckTimeoutMs = 2000;

// Sizes leave out the leading '@', which ReceiveReply has consumed by then. 0 means the command
// has no block to read here.
std::size_t ReplyBlockSize(DeviceCommand command) {
  switch (command) {
    case DeviceCommand::ReadMeasurement:
      return kMeasurementReplySize - 1;
    case DeviceCommand::ReadSettings:
    case DeviceCommand::SetMode:
    case DeviceCommand::SetUnit:
    case DeviceCommand::SetChannel:
      return kSettingsReplySize - 1;
    default:
      return 0;
  }
}

// One attempt after a first SYN: true when the second SYN is paced like the meter's.
bool SecondSynPaced(SerialPort& port, const std::atomic<bool>& stop, bool& stopped) {
  for (int read = 1; read <= kSecondSynReads; ++read) {
    if (stop.load()) {
      stopped = true;
      return false;
    }
    // The next SYN decides the attempt: at read 10 it fails, at read 11 it succeeds. Any other
    // byte just uses up a read.
    if (port.ReceiveByte(kSlotMs) == kSyn) return read >= kMinSecondSynRead;
    if (port.Lost()) return false;
  }
  return false;
}

}  // namespace

bool WaitForLink(SerialPort& port, const std::atomic<bool>& stop) {
  port.Purge();
  for (int attempt = 0; attempt < kLinkAttempts && !port.Lost(); ++attempt) {
    if (port.ReceiveByte(kFirstSynTimeoutMs) != kSyn) continue;
    bool stopped = false;
    if (SecondSynPaced(port, stop, stopped)) return true;
    // SecondSynPaced returns false for a bad attempt too, which is worth another try; stopped
    // tells the two apart.
    if (stopped) return false;
  }
  return false;
}

void SendCommandFrame(SerialPort& port, const CommandFrame& frame) {
  // Purging before the send means that bytes left from earlier traffic are not taken for the
  // answer.
  port.Purge();
  TraceFrame(TraceDirection::kSent, frame.data(), frame.size());
  port.Send(frame.data(), frame.size());
}

std::size_t ReceiveReply(SerialPort& port, DeviceCommand command, std::uint8_t* reply,
                         const std::atomic<bool>& stop) {
  bool started = false;
  for (int read = 0; read < kReplyStartReads && !started && !port.Lost(); ++read) {
    if (stop.load()) return 0;
    // Bytes before '@' are skipped, but each costs one of the 29 reads; on a silent line the wait
    // is about 580 ms.
    started = port.ReceiveByte(kSlotMs) == kReplyStart;
  }
  if (!started) return 0;
  reply[0] = kReplyStart;
  const std::size_t block_size = ReplyBlockSize(command);
  if (block_size == 0) return 0;
  const std::size_t received = port.ReceiveBlock(reply + 1, block_size, kReplyBlockTimeoutMs);
  TraceFrame(TraceDirection::kReceived, reply, received + 1);
  // A block cut short by the time-out is not reported as an error, so the caller has to compare
  // the count with the size it expects.
  return received;
}

int NotebookBlockTimeout(int baud) {
  // baud is a divisor and must be positive. At 1200 baud, 31 byte times come to 207 ms, giving 607
  // ms.
  const double byte_ms = 8000.0 / baud;
  return static_cast<int>(std::lround(kNotebookBlockSize * byte_ms)) + 400;
}

std::size_t ReceiveNotebookBlock(SerialPort& port, std::uint8_t* block, int timeout_ms) {
  const std::size_t received = port.ReceiveBlock(block, kNotebookBlockSize, timeout_ms);
  TraceFrame(TraceDirection::kReceived, block, received);
  return received;
}

void SendBlockAck(SerialPort& port) {
  TraceFrame(TraceDirection::kSent, &kAck, 1);
  port.SendByte(kAck);
}

bool ReceiveClearAck(SerialPort& port) {
  // No purge follows the pause, so an ACK that arrives during it can still be read.
  port.Pause(kClearPauseMs);
  const std::uint8_t byte = port.ReceiveByte(kClearAckTimeoutMs);
  // A failed read is traced with length 0, so the trace shows no byte that never arrived.
  TraceFrame(TraceDirection::kReceived, &byte, port.LastError() == 0 ? 1 : 0);
  return byte == kAck;
}

}  // namespace ionlog
