// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's reply frames as they arrive after the "@", and the rules by which
// a reply is accepted. A notebook block has the layout of a measurement reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/reply_layout.h"

namespace ionlog {

using MeasurementReply = std::array<std::uint8_t, kMeasurementReplySize>;
using SettingsReply = std::array<std::uint8_t, kSettingsReplySize>;

// received: the bytes that came after the "@" (what ReceiveReply returned).
bool MeasurementReplyAccepted(const MeasurementReply& reply, std::size_t received);
// received: the bytes of the whole 31-byte block read.
bool NotebookBlockAccepted(const MeasurementReply& block, std::size_t received);
// Whether an accepted block carries a record (its RecordCrc matches too).
bool NotebookBlockHasRecord(const MeasurementReply& block);
// received: the bytes that came after the "@".
bool SettingsReplyAccepted(const SettingsReply& reply, std::size_t received);
// Whether an accepted settings reply can fill the dialog: a mode list of 1 to
// 48 entries, the current mode inside it, a channel of 1 to 5.
bool SettingsReplyUsable(const SettingsReply& reply);

}  // namespace ionlog
