// SPDX-License-Identifier: GPL-3.0-or-later
// Where each field sits in the meter's replies, counted from the "@" at byte 0.
// Reply acceptance, decoding, the settings dialog and the simulated meter all
// read and write the replies through these names.
#pragma once

#include <cstddef>

namespace ionlog {

inline constexpr std::size_t kMeasurementReplySize = 31;  // "@" and 30 bytes; also a notebook block
inline constexpr std::size_t kSettingsReplySize = 65;     // "@" and 64 bytes

// Both replies end in ReplyCrc, high byte first, over bytes 1 to the CRC's
// offset minus 2 (the byte just before the CRC is not covered).
inline constexpr std::size_t kReplyCrcFirstByte = 1;
constexpr std::size_t ReplyCrcCoveredBytes(std::size_t crc_offset) { return crc_offset - 2; }

// A measurement reply or notebook block.
namespace measurement_reply {
inline constexpr std::size_t kSerialNumber = 3;  // two bytes, low first
inline constexpr std::size_t kMode = 7;
inline constexpr std::size_t kIon = 8;
inline constexpr std::size_t kChannel = 9;
inline constexpr std::size_t kUnit = 10;
inline constexpr std::size_t kValue = 11;        // float, four bytes, low first
inline constexpr std::size_t kTemperature = 15;  // float, four bytes, low first
// The meter's clock.
inline constexpr std::size_t kHour = 19;
inline constexpr std::size_t kMinute = 20;
inline constexpr std::size_t kSecond = 21;
inline constexpr std::size_t kDay = 22;
inline constexpr std::size_t kMonth = 23;
inline constexpr std::size_t kYear = 24;  // years since 2000
// RecordCrc, low byte first, over the measurement itself.
inline constexpr std::size_t kRecordFirstByte = 5;
inline constexpr std::size_t kRecordBytes = 20;
inline constexpr std::size_t kRecordCrc = 25;
inline constexpr std::size_t kReplyCrc = 28;
}  // namespace measurement_reply

// A settings reply.
namespace settings_reply {
inline constexpr std::size_t kSerialNumber = 3;  // two bytes, low first
inline constexpr std::size_t kChannel = 5;
inline constexpr std::size_t kUnit = 6;
inline constexpr std::size_t kModePosition = 7;  // the current mode, an index into the mode list
inline constexpr std::size_t kModeCount = 8;
inline constexpr std::size_t kModes = 9;  // the mode codes, up to kMaxModes of them
inline constexpr std::size_t kMaxModes = 48;
// The ions of the user modes 45 to 48, one byte each.
inline constexpr std::size_t kUserModeIons = 57;
inline constexpr std::size_t kFirstUserMode = 45;
inline constexpr std::size_t kUserModes = 4;
inline constexpr std::size_t kReplyCrc = 62;
}  // namespace settings_reply

}  // namespace ionlog
