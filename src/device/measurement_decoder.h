// SPDX-License-Identifier: GPL-3.0-or-later
// A measurement reply or notebook block turned into the row the data file keeps.
#pragma once

#include <string>

#include "common/local_clock.h"
#include "common/measurement_record.h"
#include "device/locale_separators.h"
#include "device/reply.h"

namespace ionlog {

// "hh:nn:ss" with the regional time separator, as TIME and DEV_TIME read.
std::string TimeText(const LocalDateTime& moment, const LocaleSeparators& separators);

// Every field but N, which the table assigns when it stores the row. now gives
// TIME and DATE; note is "  " for a polled row, "Блокнот <block>" for the notebook.
MeasurementRecord DecodeMeasurement(const MeasurementReply& reply, const std::string& note,
                                    const LocaleSeparators& separators, const LocalDateTime& now);

}  // namespace ionlog
