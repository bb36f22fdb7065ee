// SPDX-License-Identifier: GPL-3.0-or-later
// The device operations, each one run to its end over a port the caller owns:
// a poll pass, the settings exchange (read or set), the notebook download and
// the notebook clear. They check stop before every read slot of a handshake
// or a reply, report through a DeviceOutput and return what came of them.
// Which thread runs them, parking and the pass counter are the caller's.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "device/command_frame.h"
#include "device/device_output.h"
#include "device/locale_separators.h"
#include "device/serial_port.h"
#include "device/settings_dialog_contents.h"

namespace ionlog {

// "BaudRate Error": panel 1's text when the port refuses the line settings.
extern const char kBaudRateError[];
// The information message of an operation that never got the meter's link.
extern const char kNoAnswerMessage[];
// The start of panel 1's text after a polling tick without an answer.
extern const char kNoAnswerStatus[];
// Panel 1's text that blanks an earlier failure.
extern const char kClearedStatus[];
// Panel 1's text when the port went away while polling.
extern const char kPortLostStatus[];

// Configures the port for baud; on failure panel 1 shows "BaudRate Error".
bool ConfigureLine(SerialPort& port, int baud, DeviceOutput& output);

enum class PassOutcome {
  kStored,        // a reply was accepted and its row stored
  kDamagedReply,  // a reply came but was short or failed its CRC
  kNoReply,       // the meter gave its link but did not answer the request
  kNoLink,        // no handshake within the protocol's three attempts
  kNotStored,     // the row could not be stored; the operator was told
  kPortLost,      // the device has gone
  kStopped,       // stop was set before the pass ended
};

struct PassResult {
  PassOutcome outcome;
  std::string row_time = std::string();  // TIME of the stored row
};

// One handshake, ReadMeasurement request and reply; an accepted reply is
// stored as a shown row with note "  ", the local time as TIME and DATE.
PassResult PollPass(SerialPort& port, const std::atomic<bool>& stop, DeviceOutput& output,
                    const LocaleSeparators& separators);

// Panel 1's text after a polling tick whose passes stored nothing, by its last
// pass: "no answer since <TIME of the last stored row>" ("no answer" before the
// first row), "bad reply", "port lost"; none after a stop or a row not stored.
std::optional<std::string> FailedTickStatus(PassOutcome last_pass,
                                            const std::string& last_row_time);

enum class SettingsOutcome {
  kRead,          // the reply fills the dialog
  kUnusable,      // an accepted reply that cannot fill the dialog
  kDamagedReply,  // every answer of the passes was damaged
  kNoAnswer,      // no pass got an answer; the operator was told
  kPortLost,      // the device went before an answer; the operator was told
  kStopped,
};

struct SettingsResult {
  SettingsOutcome outcome;
  std::optional<SettingsDialogContents> contents;  // with kRead
};

// ReadSettings, SetMode, SetUnit or SetChannel with parameter: up to four
// passes of handshake, request and reply, until one reply is accepted.
SettingsResult ExchangeSettings(SerialPort& port, DeviceCommand command, std::uint8_t parameter,
                                const std::atomic<bool>& stop, DeviceOutput& output);

enum class NotebookOutcome {
  kComplete,  // all 512 blocks read
  kNoLink,    // no handshake: nothing requested; the operator was told
  kIncomplete,  // a block failed; "Возможно не все данные считаны!" was shown
  kNotStored,        // a row could not be stored; the operator was told
  kConfigureFailed,  // the port refused the download's line settings
  kPortLost,         // the device went; told as for kNoLink or kIncomplete
  kStopped,
};

struct NotebookResult {
  NotebookOutcome outcome;
  int blocks_read = 0;  // blocks accepted (and acknowledged but for a row not stored)
  int rows_stored = 0;
};

// The download at baud: request, the meter's switch to the download, then up
// to 512 blocks, each stored when it carries a record (note "Блокнот <n>", not
// shown) and acknowledged; a progress step every 16 blocks.
NotebookResult DownloadNotebook(SerialPort& port, int baud, const std::atomic<bool>& stop,
                                DeviceOutput& output, const LocaleSeparators& separators);

enum class ClearOutcome {
  kCleared,   // the meter acknowledged; panel 1 shows " "
  kNoAck,     // three requests without ACK; panel 1 shows "no ack." after each
  kNoLink,    // an attempt got no handshake; the operator was told
  kPortLost,  // the device went; the operator was told
  kStopped,
};

// Up to three attempts of handshake, ClearNotebook request and the ACK.
ClearOutcome ClearNotebook(SerialPort& port, const std::atomic<bool>& stop, DeviceOutput& output);

}  // namespace ionlog
