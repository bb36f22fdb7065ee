// A reply carries two CRCs in opposite byte orders: ReplyCrc high byte first,
// RecordCrc (over the measurement itself) low byte first.
#include "device/reply.h"

#include "device/command_frame.h"
#include "device/crc16.h"

namespace ionlog {

namespace {

// ReplyCrc covers bytes 1 to crc_offset - 2; the byte just before it is not covered.
bool ReplyCrcMatches(const std::uint8_t* reply, std::size_t crc_offset) {
  const std::uint16_t stored = (reply[crc_offset] << 8) | reply[crc_offset + 1];
  return Crc16Modbus(reply + 1, crc_offset - 2) == stored;
}

// Measurement replies: ReplyCrc of bytes 1 to 26 at bytes 28 (high) and 29 (low).
bool MeasurementLayoutAccepted(const MeasurementReply& reply) {
  return reply[0] == kReplyStart && ReplyCrcMatches(reply.data(), 28);
}

}  // namespace

bool MeasurementReplyAccepted(const MeasurementReply& reply, std::size_t received) {
  return received == kMeasurementReplySize - 1 && MeasurementLayoutAccepted(reply);
}

bool NotebookBlockAccepted(const MeasurementReply& block, std::size_t received) {
  return received == kMeasurementReplySize && MeasurementLayoutAccepted(block);
}

bool NotebookBlockHasRecord(const MeasurementReply& block) {
  const std::uint16_t stored = block[25] | (block[26] << 8);
  return Crc16Modbus(block.data() + 5, 20) == stored;
}

// ReplyCrc of bytes 1 to 60 at bytes 62 (high) and 63 (low).
bool SettingsReplyAccepted(const SettingsReply& reply, std::size_t received) {
  return received == kSettingsReplySize - 1 && reply[0] == kReplyStart &&
         ReplyCrcMatches(reply.data(), 62);
}

bool SettingsReplyUsable(const SettingsReply& reply) {
  const std::uint8_t modes = reply[8];
  return modes >= 1 && modes <= 48 && reply[7] < modes && reply[5] >= 1 && reply[5] <= 5;
}

}  // namespace ionlog
