// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as a reply from the meter, from its "@" on (a
// measurement reply, a notebook block or a settings reply, the count received
// being the input's size). The checks must never crash; then the same bytes
// with their CRCs made to match, so that the decoding behind the checks is
// reached whatever the fuzzer wrote: every field of a measurement decoded and
// a settings reply that passes its checks filling the dialog.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "device/command_frame.h"
#include "device/crc16.h"
#include "device/measurement_decoder.h"
#include "device/reply.h"
#include "device/settings_dialog_contents.h"

namespace {

using namespace ionlog;

template <typename Reply>
Reply Received(const std::uint8_t* data, std::size_t size) {
  Reply reply{};
  std::copy_n(data, std::min(size, reply.size()), reply.begin());
  return reply;
}

// Puts the "@" and the ReplyCrc (high byte first) in place.
template <typename Reply>
void Seal(Reply& reply, std::size_t crc_offset) {
  reply[0] = kReplyStart;
  const std::uint16_t crc =
      Crc16Modbus(reply.data() + kReplyCrcFirstByte, ReplyCrcCoveredBytes(crc_offset));
  reply[crc_offset] = static_cast<std::uint8_t>(crc >> 8);
  reply[crc_offset + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace at = measurement_reply;
  MeasurementReply measurement = Received<MeasurementReply>(data, size);
  const std::size_t after_start = size == 0 ? 0 : size - 1;
  const bool reply_taken = MeasurementReplyAccepted(measurement, after_start);
  const bool block_taken = NotebookBlockAccepted(measurement, size);
  if (block_taken) NotebookBlockHasRecord(measurement);
  const LocaleSeparators separators{",", ":"};
  const LocalDateTime now{2024, 12, 14, 12, 34, 56};
  if (reply_taken || block_taken) DecodeMeasurement(measurement, "  ", separators, now);

  // The record's CRC made to match when the first byte is odd, so that both
  // kinds of notebook block are reached.
  const bool record_sealed = size > 0 && (data[0] & 1) != 0;
  if (record_sealed) {
    const std::uint16_t crc = Crc16Modbus(measurement.data() + at::kRecordFirstByte, at::kRecordBytes);
    measurement[at::kRecordCrc] = static_cast<std::uint8_t>(crc & 0xFF);
    measurement[at::kRecordCrc + 1] = static_cast<std::uint8_t>(crc >> 8);
  }
  Seal(measurement, at::kReplyCrc);
  // The checks agree with the layout the meter sends.
  if (!MeasurementReplyAccepted(measurement, kMeasurementReplySize - 1) ||
      !NotebookBlockAccepted(measurement, kMeasurementReplySize)) {
    std::abort();
  }
  if (record_sealed && !NotebookBlockHasRecord(measurement)) std::abort();
  DecodeMeasurement(measurement, "Блокнот 1", separators, now);

  SettingsReply settings = Received<SettingsReply>(data, size);
  if (SettingsReplyAccepted(settings, after_start) && SettingsReplyUsable(settings)) {
    FillSettingsDialog(settings);
  }
  Seal(settings, settings_reply::kReplyCrc);
  if (!SettingsReplyAccepted(settings, kSettingsReplySize - 1)) std::abort();
  if (SettingsReplyUsable(settings)) FillSettingsDialog(settings);
  return 0;
}
