// SPDX-License-Identifier: GPL-3.0-or-later
// The exchanges with the meter: the SYN handshake, sending a request, waiting
// for a reply, the notebook block read and its ACK, and the clear
// acknowledgement. Each call that waits for a second SYN or for '@' checks the
// caller's stop flag before every read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "device/command_frame.h"
#include "device/reply.h"
#include "device/serial_port.h"

namespace ionlog {

// A notebook download reads up to this many blocks of the measurement reply's layout.
inline constexpr int kNotebookBlockCount = 512;
inline constexpr std::size_t kNotebookBlockSize = kMeasurementReplySize;

// Purges the port, then makes up to three attempts to see a SYN (900 ms) and a
// second SYN after at least ten but at most 89 reads of 20 ms. True when a
// request may be sent now; false after three failed attempts or when stop is
// set before one of the 20 ms reads. A lost port ends the wait at once.
bool WaitForLink(SerialPort& port, const std::atomic<bool>& stop);

// Purges the port (including its read-ahead) and sends the 19 bytes in one write.
void SendCommandFrame(SerialPort& port, const CommandFrame& frame);

// Waits up to 29 reads of 20 ms for '@', then reads the block of the command
// (30 bytes for ReadMeasurement, 64 for ReadSettings, SetMode, SetUnit and
// SetChannel) within 250 ms in all. reply receives '@' at byte 0 and the block
// from byte 1, so it must hold 31 or 65 bytes. Returns the number of block
// bytes received after the '@': 0 when no '@' came, when stop was set before
// one of the 20 ms reads, when the port was lost, or for any other command.
std::size_t ReceiveReply(SerialPort& port, DeviceCommand command, std::uint8_t* reply,
                         const std::atomic<bool>& stop);

// Time allowed for one 31-byte notebook block: 31 byte times of 8000 / baud ms,
// rounded, plus 400 ms (426 ms at 9600 baud).
int NotebookBlockTimeout(int baud);

// One block read of 31 bytes into block; returns how many arrived.
std::size_t ReceiveNotebookBlock(SerialPort& port, std::uint8_t* block, int timeout_ms);

// Tells the meter that a notebook block was accepted.
void SendBlockAck(SerialPort& port);

// After SendCommandFrame for ClearNotebook: pauses 2000 ms, then reads one byte
// with a 2000 ms time-out. True when it is ACK.
bool ReceiveClearAck(SerialPort& port);

}  // namespace ionlog
