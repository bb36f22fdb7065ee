// Encoding the meter's replies and checking its requests.
#include "device/sim/meter_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "device/crc16.h"

namespace ionlog {

namespace {

void PutFloat(std::uint8_t* at, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void PutSerial(std::uint8_t* at, std::uint16_t serial_number) {
  at[0] = static_cast<std::uint8_t>(serial_number & 0xFF);
  at[1] = static_cast<std::uint8_t>(serial_number >> 8);
}

void PutReplyCrcHighFirst(std::uint8_t* frame, std::size_t crc_at, bool bad) {
  std::uint16_t crc = Crc16Modbus(frame + 1, crc_at - 2);
  if (bad) crc ^= 0x5A5A;
  frame[crc_at] = static_cast<std::uint8_t>(crc >> 8);
  frame[crc_at + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

void PutRecordCrcLowFirst(MeasurementReply& block, bool bad) {
  std::uint16_t crc = Crc16Modbus(&block[5], 20);
  if (bad) crc ^= 0xA5A5;
  block[25] = static_cast<std::uint8_t>(crc & 0xFF);
  block[26] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace

MeasurementReply EncodeMeasurement(std::uint16_t serial_number, const MeterReading& reading,
                                   const FrameFaults& faults) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  MeasurementReply reply{};
  reply[0] = kReplyStart;
  PutSerial(&reply[3], serial_number);
  reply[7] = reading.mode;
  reply[8] = reading.ion;
  reply[9] = reading.channel;
  reply[10] = reading.unit;
  PutFloat(&reply[11], faults.nan_value ? kNaN : reading.value);
  PutFloat(&reply[15], faults.nan_temperature ? kNaN : reading.temperature);
  reply[19] = static_cast<std::uint8_t>(reading.time.hour);
  reply[20] = static_cast<std::uint8_t>(reading.time.minute);
  reply[21] = static_cast<std::uint8_t>(reading.time.second);
  reply[22] = static_cast<std::uint8_t>(reading.time.day);
  reply[23] = static_cast<std::uint8_t>(faults.invalid_date ? 13 : reading.time.month);
  reply[24] = static_cast<std::uint8_t>(reading.time.year - 2000);
  PutRecordCrcLowFirst(reply, faults.bad_record_crc);
  PutReplyCrcHighFirst(reply.data(), 28, faults.bad_reply_crc);
  return reply;
}

MeasurementReply EncodeEmptyNotebookSlot(std::uint16_t serial_number, const FrameFaults& faults) {
  MeasurementReply block{};
  block[0] = kReplyStart;
  PutSerial(&block[3], serial_number);
  std::memset(&block[5], 0xFF, 20);
  PutRecordCrcLowFirst(block, /*bad=*/true);
  PutReplyCrcHighFirst(block.data(), 28, faults.bad_reply_crc);
  return block;
}

SettingsReply EncodeSettings(const MeterState& state, const FrameFaults& faults) {
  SettingsReply reply{};
  reply[0] = kReplyStart;
  PutSerial(&reply[3], state.serial_number);
  reply[5] = state.live.channel;
  reply[6] = state.live.unit;
  reply[7] = state.mode_position;
  const std::size_t count = std::min(state.modes.size(), kMaxModes);
  reply[8] = static_cast<std::uint8_t>(count);
  for (std::size_t k = 0; k < count; ++k) reply[9 + k] = state.modes[k];
  for (std::size_t i = 0; i < state.user_mode_ions.size(); ++i) {
    reply[57 + i] = state.user_mode_ions[i];
  }
  PutReplyCrcHighFirst(reply.data(), 62, faults.bad_reply_crc);
  return reply;
}

std::optional<Request> ParseRequest(const std::uint8_t* frame) {
  if (frame[0] != kRequestStart || frame[1] != 0x0C || frame[15] != kEsc ||
      frame[18] != kRequestEnd) {
    return std::nullopt;
  }
  const std::uint16_t crc = Crc16Modbus(frame + 1, 14);
  if (frame[16] != (crc & 0xFF) || frame[17] != (crc >> 8)) return std::nullopt;
  return Request{static_cast<DeviceCommand>(frame[2]), frame[3]};
}

}  // namespace ionlog
