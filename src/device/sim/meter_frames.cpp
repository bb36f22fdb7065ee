// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding the meter's replies and checking its requests.
#include "device/sim/meter_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "device/crc16.h"
#include "device/reply_layout.h"

namespace ionlog {

namespace {

// Builds the meter's reply frames and validates the requests sent to it. Each encoder starts from
// a zeroed array, writes its fields at the offsets in reply_layout.h and puts ReplyCrc in last;
// ParseRequest goes the other way, from raw bytes to a command and its parameter. FrameFaults
// spoil chosen fields or checksums on the way.
void PutFloat(std::uint8_t* at, float value) {
  // Shifting the bit pattern gives low byte first on any host: 1.0f is 0x3F800000 and goes out as
  // 00 00 80 3F.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void PutSerial(std::uint8_t* at, std::uint16_t serial_number) {
  at[0] = static_cast<std::uint8_t>(serial_number & 0xFF);
  at[1] = static_cast<std::uint8_t>(serial_number >> 8);
}

void PutReplyCrcHighFirst(std::uint8_t* frame, std::size_t crc_at, bool bad) {
  std::uint16_t crc = Crc16Modbus(frame + kReplyCrcFirstByte, ReplyCrcCoveredBytes(crc_at));
  // XOR with a non-zero constant changes the CRC whatever its value, so the stored one cannot
  // match.
  if (bad) crc ^= 0x5A5A;
  frame[crc_at] = static_cast<std::uint8_t>(crc >> 8);
  frame[crc_at + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

void PutRecordCrcLowFirst(MeasurementReply& block, bool bad) {
  namespace at = measurement_reply;
  std::uint16_t crc = Crc16Modbus(&block[at::kRecordFirstByte], at::kRecordBytes);
  if (bad) crc ^= 0xA5A5;
  block[at::kRecordCrc] = static_cast<std::uint8_t>(crc & 0xFF);
  block[at::kRecordCrc + 1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace

MeasurementReply EncodeMeasurement(std::uint16_t serial_number, const MeterReading& reading,
                                   const FrameFaults& faults) {
  namespace at = measurement_reply;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  MeasurementReply reply{};
  reply[0] = kReplyStart;
  PutSerial(&reply[at::kSerialNumber], serial_number);
  reply[at::kMode] = reading.mode;
  reply[at::kIon] = reading.ion;
  reply[at::kChannel] = reading.channel;
  reply[at::kUnit] = reading.unit;
  // Field faults go in before the checksums, so a frame with a NaN or month 13 still carries
  // matching CRCs unless those are spoiled too.
  PutFloat(&reply[at::kValue], faults.nan_value ? kNaN : reading.value);
  PutFloat(&reply[at::kTemperature], faults.nan_temperature ? kNaN : reading.temperature);
  reply[at::kHour] = static_cast<std::uint8_t>(reading.time.hour);
  reply[at::kMinute] = static_cast<std::uint8_t>(reading.time.minute);
  reply[at::kSecond] = static_cast<std::uint8_t>(reading.time.second);
  reply[at::kDay] = static_cast<std::uint8_t>(reading.time.day);
  reply[at::kMonth] = static_cast<std::uint8_t>(faults.invalid_date ? 13 : reading.time.month);
  // 2024 is stored as 24; one byte holds the years 2000 to 2255.
  reply[at::kYear] = static_cast<std::uint8_t>(reading.time.year - 2000);
  // RecordCrc occupies bytes 25 and 26, inside the range that ReplyCrc covers, so it must be
  // written first. A spoiled RecordCrc therefore still leaves ReplyCrc matching.
  PutRecordCrcLowFirst(reply, faults.bad_record_crc);
  PutReplyCrcHighFirst(reply.data(), at::kReplyCrc, faults.bad_reply_crc);
  return reply;
}

MeasurementReply EncodeEmptyNotebookSlot(std::uint16_t serial_number, const FrameFaults& faults) {
  namespace at = measurement_reply;
  MeasurementReply block{};
  block[0] = kReplyStart;
  PutSerial(&block[at::kSerialNumber], serial_number);
  std::memset(&block[at::kRecordFirstByte], 0xFF, at::kRecordBytes);
  // Spoiled whatever faults says: NotebookBlockAccepted can pass the block on its ReplyCrc while
  // NotebookBlockHasRecord refuses it.
  PutRecordCrcLowFirst(block, /*bad=*/true);
  PutReplyCrcHighFirst(block.data(), at::kReplyCrc, faults.bad_reply_crc);
  return block;
}

SettingsReply EncodeSettings(const MeterState& state, const FrameFaults& faults) {
  namespace at = settings_reply;
  SettingsReply reply{};
  reply[0] = kReplyStart;
  PutSerial(&reply[at::kSerialNumber], state.serial_number);
  reply[at::kChannel] = state.live.channel;
  reply[at::kUnit] = state.live.unit;
  reply[at::kModePosition] = state.mode_position;
  // The cap of 48 ends the mode codes at byte 56, just before the user mode ions at 57.
  const std::size_t count = std::min(state.modes.size(), at::kMaxModes);
  reply[at::kModeCount] = static_cast<std::uint8_t>(count);
  for (std::size_t k = 0; k < count; ++k) reply[at::kModes + k] = state.modes[k];
  for (std::size_t i = 0; i < state.user_mode_ions.size(); ++i) {
    reply[at::kUserModeIons + i] = state.user_mode_ions[i];
  }
  PutReplyCrcHighFirst(reply.data(), at::kReplyCrc, faults.bad_reply_crc);
  return reply;
}

// frame must point to at least 19 readable bytes, since no length is passed and byte 18 is read.
std::optional<Request> ParseRequest(const std::uint8_t* frame) {
  if (frame[0] != kRequestStart || frame[1] != 0x0C || frame[15] != kEsc ||
      frame[18] != kRequestEnd) {
    return std::nullopt;
  }
  // Covers bytes 1 to 14, from the length byte up to the one before ESC. The CRC is stored low
  // byte first, the opposite of ReplyCrc.
  const std::uint16_t crc = Crc16Modbus(frame + 1, 14);
  if (frame[16] != (crc & 0xFF) || frame[17] != (crc >> 8)) return std::nullopt;
  return Request{static_cast<DeviceCommand>(frame[2]), frame[3]};
}

}  // namespace ionlog
