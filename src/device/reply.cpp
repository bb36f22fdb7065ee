// SPDX-License-Identifier: GPL-3.0-or-later
// A reply carries two CRCs in opposite byte orders: ReplyCrc high byte first,
// RecordCrc (over the measurement itself) low byte first.
#include "device/reply.h"

#include "device/command_frame.h"
#include "device/crc16.h"

namespace ionlog {

namespace {

// Checks reply buffers by length, start byte and CRC before their fields are used. The acceptance
// functions judge the frame; NotebookBlockHasRecord and SettingsReplyUsable judge its contents and
// repeat none of those checks, so their answers mean something only after acceptance.
bool ReplyCrcMatches(const std::uint8_t* reply, std::size_t crc_offset) {
  const std::uint16_t stored = (reply[crc_offset] << 8) | reply[crc_offset + 1];
  // For a settings reply crc_offset is 62, so 60 bytes are summed, 1 to 60, and byte 61 stays
  // outside.
  return Crc16Modbus(reply + kReplyCrcFirstByte, ReplyCrcCoveredBytes(crc_offset)) == stored;
}

bool MeasurementLayoutAccepted(const MeasurementReply& reply) {
  return reply[0] == kReplyStart && ReplyCrcMatches(reply.data(), measurement_reply::kReplyCrc);
}

}  // namespace

bool MeasurementReplyAccepted(const MeasurementReply& reply, std::size_t received) {
  // The "@" sits in reply[0] but is not counted in received, so a full reply gives 30 here against
  // 31 for a notebook block.
  return received == kMeasurementReplySize - 1 && MeasurementLayoutAccepted(reply);
}

bool NotebookBlockAccepted(const MeasurementReply& block, std::size_t received) {
  return received == kMeasurementReplySize && MeasurementLayoutAccepted(block);
}

bool NotebookBlockHasRecord(const MeasurementReply& block) {
  namespace at = measurement_reply;
  const std::uint16_t stored = block[at::kRecordCrc] | (block[at::kRecordCrc + 1] << 8);
  return Crc16Modbus(block.data() + at::kRecordFirstByte, at::kRecordBytes) == stored;
}

bool SettingsReplyAccepted(const SettingsReply& reply, std::size_t received) {
  return received == kSettingsReplySize - 1 && reply[0] == kReplyStart &&
         ReplyCrcMatches(reply.data(), settings_reply::kReplyCrc);
}

bool SettingsReplyUsable(const SettingsReply& reply) {
  namespace at = settings_reply;
  const std::uint8_t modes = reply[at::kModeCount];
  // The position is an index from 0: with 3 modes, 0 to 2 pass and 3 fails.
  return modes >= 1 && modes <= at::kMaxModes && reply[at::kModePosition] < modes &&
         reply[at::kChannel] >= 1 && reply[at::kChannel] <= 5;
}

}  // namespace ionlog
