// SPDX-License-Identifier: GPL-3.0-or-later
// The instants of a data file's rows. The file holds local wall-clock times,
// which in the hour an autumn night repeats mean two instants. The journal
// beside the file recorded in UTC when the bench stored each row: that
// instant picks the computer's time. A row the journal lacks (a file from
// before journals), and the meter's own time, go by the order of the rows:
// a row is never earlier than the one before it, so a repeated hour is the
// first one unless the row before already lies after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "central/local_zone.h"
#include "central/row_message.h"
#include "records/journal_entry.h"
#include "storage/field_info.h"

namespace ionlog {

class RowInstants {
 public:
  // The bytes of a record, nothing when it cannot be read.
  using ReadRecord = std::function<std::optional<std::string>(std::int64_t record)>;

  // The journal is read once, and then only what was added to it since.
  RowInstants(std::string data_file, std::vector<FieldInfo> fields, ReadRecord read);

  const std::vector<FieldInfo>& Fields() const { return fields_; }
  // The times of record `record`, its bytes as the file holds them.
  RowTimes TimesOf(std::int64_t record, std::string_view bytes);

 private:
  enum Clock { kMeter, kComputer };
  using Instant = std::chrono::sys_seconds;

  std::optional<LocalDateTime> LocalTimeOf(std::string_view bytes, Clock clock) const;
  // The instant of a row's time on clock; the journal's if it has one.
  std::optional<Instant> InstantOf(std::int64_t record, std::string_view bytes, Clock clock);
  // The instant of a row's time when it needs no row before it: not a
  // repeated hour, told by the journal, or placed already.
  std::optional<Instant> Settled(std::int64_t record, const LocalPlacement& placed, Clock clock);
  std::optional<Instant> Stored(std::int64_t record);
  void ReadJournal();

  std::string journal_path_;
  std::vector<FieldInfo> fields_;
  ReadRecord read_;
  // When each record was stored, seconds since 1970 (0: not told), by record.
  std::vector<std::int64_t> stored_;
  std::int64_t journal_read_to_ = 0;  // bytes of the journal read, whole lines
  JournalReader reader_{JournalReader::kForCheck};
  // The rows of repeated hours placed by their order, per clock.
  std::map<std::int64_t, Instant> by_order_[2];
};

}  // namespace ionlog
