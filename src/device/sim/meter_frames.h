// SPDX-License-Identifier: GPL-3.0-or-later
// The frames the meter sends, byte for byte, and the check of the requests it
// receives. Pure functions; the faults that touch bytes are applied here.
#pragma once

#include <cstdint>
#include <optional>

#include "device/command_frame.h"
#include "device/reply.h"
#include "device/sim/meter_state.h"

namespace ionlog {

// Byte-level faults of one encoded frame.
struct FrameFaults {
  bool bad_reply_crc = false;
  bool bad_record_crc = false;
  bool nan_value = false;
  bool nan_temperature = false;
  bool invalid_date = false;  // month 13
};

// A measurement reply or notebook block: '@', serial number, mode, ion,
// channel, unit, value, temperature, clock, RecordCrc (low byte first) over
// bytes 5 to 24, ReplyCrc (high byte first) over bytes 1 to 26.
MeasurementReply EncodeMeasurement(std::uint16_t serial_number, const MeterReading& reading,
                                   const FrameFaults& faults = {});

// The block of an empty notebook slot: erased bytes whose RecordCrc does not
// match, so the program acknowledges it and stores no row.
MeasurementReply EncodeEmptyNotebookSlot(std::uint16_t serial_number,
                                         const FrameFaults& faults = {});

// '@', serial number, channel, unit, mode position, mode count, mode codes,
// ion codes of the user modes, ReplyCrc (high byte first) over bytes 1 to 60.
SettingsReply EncodeSettings(const MeterState& state, const FrameFaults& faults = {});

// The command and parameter of a well-formed 19-byte request (start, length
// byte, ESC, end byte and CRC all right), or nothing.
struct Request {
  DeviceCommand command;
  std::uint8_t parameter;
};
std::optional<Request> ParseRequest(const std::uint8_t* frame);

}  // namespace ionlog
