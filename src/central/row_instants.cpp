// SPDX-License-Identifier: GPL-3.0-or-later
// Placing a data file's row times in time, by the journal and by their order.
#include "central/row_instants.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <utility>

#include "records/journal.h"

namespace ionlog {
namespace {

// Gives a row's meter and computer times their place in UTC. TimesOf takes each clock's local time
// from the row's bytes and asks InstantOf which instant it means. Settled answers from the time
// itself, the journal or an earlier placement; failing that, InstantOf walks back through read_ to
// a settled row and places the rows in between going forward. stored_ and by_order_ fill up on the
// way without a lock, so calls on one object must not overlap.
constexpr std::size_t kJournalChunk = 1 << 20;
// The journal's instant is taken a moment after the row's local time was read.
constexpr auto kJournalAgrees = std::chrono::minutes(10);

// "2026-10-25T00:30:00.123Z" to its second.
std::optional<std::chrono::sys_seconds> UtcSecond(std::string_view utc) {
  using namespace std::chrono;
  int parts[6] = {};
  constexpr std::size_t kAt[6] = {0, 5, 8, 11, 14, 17};
  if (utc.size() < 19) return std::nullopt;
  for (int i = 0; i < 6; ++i) {
    const char* first = utc.data() + kAt[i];
    const char* last = first + (i == 0 ? 4 : 2);
    const auto [end, error] = std::from_chars(first, last, parts[i]);
    if (error != std::errc() || end != last) return std::nullopt;
  }
  const year_month_day date{year(parts[0]), month(static_cast<unsigned>(parts[1])),
                            day(static_cast<unsigned>(parts[2]))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(parts[3]) + minutes(parts[4]) + seconds(parts[5]);
}

}  // namespace

// Nothing is read here: the journal is first opened when a computer time in a repeated hour needs
// it.
RowInstants::RowInstants(std::string data_file, std::vector<FieldInfo> fields, ReadRecord read)
    : journal_path_(JournalPathOf(data_file)), fields_(std::move(fields)), read_(std::move(read)) {}

RowTimes RowInstants::TimesOf(std::int64_t record, std::string_view bytes) {
  RowTimes times;
  for (const Clock clock : {kMeter, kComputer}) {
    const std::optional<LocalDateTime> local = LocalTimeOf(bytes, clock);
    const std::optional<Instant> instant = InstantOf(record, bytes, clock);
    if (!local || !instant) continue;
    (clock == kMeter ? times.instrument_time : times.pc_time) = IsoTimeAt(*local, *instant);
  }
  return times;
}

std::optional<LocalDateTime> RowInstants::LocalTimeOf(std::string_view bytes, Clock clock) const {
  const RowLocalTimes local = LocalTimesOfRecord(fields_, bytes);
  return clock == kMeter ? local.instrument_time : local.pc_time;
}

std::optional<RowInstants::Instant> RowInstants::Settled(std::int64_t record,
                                                         const LocalPlacement& placed,
                                                         Clock clock) {
  if (!placed.Repeated()) return placed.earlier;
  if (clock == kComputer) {
    if (const std::optional<Instant> stored = Stored(record)) {
      const auto from_earlier = std::chrono::abs(*stored - placed.earlier);
      const auto from_later = std::chrono::abs(*stored - placed.later);
      // A repeated 02:30 may be 00:30 or 01:30 UTC. A stored 01:30:02 is over an hour from the
      // first and 2 seconds from the second, so the second is taken. A stored 03:00 is more than
      // ten minutes from both and decides nothing; the order of the rows is asked instead.
      if (std::min(from_earlier, from_later) <= kJournalAgrees)
        return from_earlier <= from_later ? placed.earlier : placed.later;
    }
  }
  const auto found = by_order_[clock].find(record);
  if (found != by_order_[clock].end()) return found->second;
  return std::nullopt;
}

std::optional<RowInstants::Instant> RowInstants::InstantOf(std::int64_t record,
                                                           std::string_view bytes, Clock clock) {
  const std::optional<LocalDateTime> local = LocalTimeOf(bytes, clock);
  const std::optional<LocalPlacement> placed = local ? PlaceLocal(*local) : std::nullopt;
  if (!placed) return std::nullopt;
  if (const std::optional<Instant> settled = Settled(record, *placed, clock)) return settled;
  // Back to the nearest row that is settled, then forward again in order.
  std::vector<std::pair<std::int64_t, LocalPlacement>> open{{record, *placed}};
  std::optional<Instant> before;
  // Rows that cannot be read or hold no real time are passed over. Without a settled row the walk
  // goes on to record 1 and before stays empty.
  for (std::int64_t earlier = record - 1; earlier >= 1 && !before; --earlier) {
    const std::optional<std::string> earlier_bytes = read_(earlier);
    const std::optional<LocalDateTime> earlier_local =
        earlier_bytes ? LocalTimeOf(*earlier_bytes, clock) : std::nullopt;
    const std::optional<LocalPlacement> earlier_placed =
        earlier_local ? PlaceLocal(*earlier_local) : std::nullopt;
    if (!earlier_placed) continue;
    before = Settled(earlier, *earlier_placed, clock);
    if (!before) open.emplace_back(earlier, *earlier_placed);
  }
  // open holds the newest row first, so going through it in reverse follows the file's order and
  // ends with the row asked for.
  for (auto row = open.rbegin(); row != open.rend(); ++row) {
    const LocalPlacement& candidates = row->second;
    // After a row at 00:50 UTC, a local 02:10 that may be 00:10 or 01:10 UTC gets 01:10, as 00:10
    // would put it before its predecessor. An equal instant, or no row before, gives the earlier
    // one.
    before = before && *before > candidates.earlier ? candidates.later : candidates.earlier;
    // Remembered, so that the next row of the same hour finds this one settled and need not walk
    // back through the whole run.
    by_order_[clock][row->first] = *before;
  }
  return before;
}

std::optional<RowInstants::Instant> RowInstants::Stored(std::int64_t record) {
  // Only a record past the end of stored_ sends for new journal lines; a gap inside it is answered
  // as not told, without a read.
  if (record > static_cast<std::int64_t>(stored_.size())) ReadJournal();
  if (record < 1 || record > static_cast<std::int64_t>(stored_.size())) return std::nullopt;
  const std::int64_t second = stored_[static_cast<std::size_t>(record - 1)];
  if (second == 0) return std::nullopt;
  return Instant(std::chrono::seconds(second));
}

void RowInstants::ReadJournal() {
  std::ifstream in(journal_path_, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::int64_t size = static_cast<std::int64_t>(in.tellg());
  if (size < journal_read_to_) {  // another journal in its place
    stored_.clear();
    journal_read_to_ = 0;
    reader_ = JournalReader(JournalReader::kForCheck);
  }
  in.seekg(journal_read_to_);
  std::string text;
  std::string chunk(kJournalChunk, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const JournalDetails entry = reader_.Read(std::string_view(text).substr(start, end - start));
      if (!entry.is_object() || entry.value("event", std::string()) != "row") continue;
      const std::int64_t record = entry.value("record", std::int64_t{0});
      const std::optional<Instant> utc = UtcSecond(entry.value("utc", std::string()));
      if (record < 1 || !utc) continue;
      // Records skipped over get 0: with two known, an entry for record 5 leaves 3 and 4 not told.
      // A later entry for the same record replaces the earlier one.
      if (record > static_cast<std::int64_t>(stored_.size()))
        stored_.resize(static_cast<std::size_t>(record), 0);
      stored_[static_cast<std::size_t>(record - 1)] = utc->time_since_epoch().count();
    }
    // Only whole lines count. With "aaa\nbb" in text, start is 4: the position moves on by 4 and
    // "bb" waits for the next chunk. At the end of the file "bb" is dropped with text, and the
    // next call reads it again from there.
    journal_read_to_ += static_cast<std::int64_t>(start);
    text.erase(0, start);  // a line still being written waits for the next read
  }
}

}  // namespace ionlog
