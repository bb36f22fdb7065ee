// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the journal: entries queued by the table's thread, their lines made,
// chained and written by whichever thread gets there first, synced in the
// data file's own sync pass.
#include "records/journal.h"

#include "records/journal_entry.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace ionlog {

namespace {

// Appends entries to the journal as JSON lines, each holding the digest of the line before, so
// that a changed line no longer matches its successor. Add and AddRow fill queue_; WritePending
// swaps it out, has LineOf make the lines and writes them at size_; Flush also syncs the file.
// queue_mutex_ guards the queue, write_mutex_ the chain, the clock and the write position. The
// constructor picks up the chain from the last whole line.
constexpr std::int64_t kTail = 1 << 20;  // an entry's line is far shorter

// "2026-12-18T03:28:01" of the time in the calendar of parts.
std::string CalendarText(const std::tm& parts) {
  char text[32];
  const int used = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d",
                                 parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                 parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::string(text, static_cast<std::size_t>(used));
}

}  // namespace

std::string JournalPathOf(const std::string& data_file) { return data_file + ".journal"; }

// The first byte counts as a space whatever it is, so "*1,2" and " 1,2" have the same digest.
// LineOf does the same on its own copy and must stay in step.
Digest RecordDigest(std::string_view record) {
  if (record.empty() || record[0] == ' ') return Sha256Of(record);
  Sha256 digest;
  digest.Update(" ");
  digest.Update(record.substr(1));
  return digest.Final();
}

void EntryClock::Set(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const std::int64_t ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  // Rounds down before 1970 too: -1 ms gives second -1 and .999, where plain division would give
  // second 0 and a negative rest.
  const std::int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  char millis[5];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms - second * 1000));
  // The calendar and the zone are worked out only when the second changes; entries within one
  // second differ just in their milliseconds.
  if (second != second_) {
    second_ = second;
    const std::time_t seconds = static_cast<std::time_t>(second);
    std::tm utc{};
    std::tm local{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
    localtime_s(&local, &seconds);
#else
    gmtime_r(&seconds, &utc);
    localtime_r(&seconds, &local);
#endif
    // Reading the local calendar as if it were UTC and taking off the real second leaves the
    // zone's offset: 10800 s is 180 minutes, written +03:00.
    const sys_days local_day{year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday};
    const std::int64_t as_utc = local_day.time_since_epoch().count() * std::int64_t{86400} +
                                local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const std::int64_t offset = (as_utc - second) / 60;
    const std::int64_t size = offset < 0 ? -offset : offset;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+',
                  static_cast<int>(size / 60), static_cast<int>(size % 60));
    utc_ = CalendarText(utc) + ".000Z";
    offset_ = zone;
  }
  utc_.replace(19, 4, millis);
}

Journal::Journal(const std::string& data_file)
    : path_(JournalPathOf(data_file)) {
  int error = file_.Open(path_, File::Access::kReadWrite, File::Creation::kOpenExisting);
  bool created = false;
  if (error == ENOENT) {
    error = file_.Open(path_, File::Access::kReadWrite, File::Creation::kCreateNew);
    created = error == 0;
  }
  if (error != 0) throw IoError("cannot open " + path_, error);
  if (created) SyncFolderOf(path_);
  size_ = file_.Size();
  // The last whole line: everything after its line end is a torn write.
  const std::int64_t start = size_ > kTail ? size_ - kTail : 0;
  std::string tail(static_cast<std::size_t>(size_ - start), '\0');
  tail.resize(file_.ReadAt(tail.data(), tail.size(), start));
  const std::size_t end = tail.rfind('\n');
  // With 105 bytes and the last line end at 99, whole is 100 and the 5 bytes from there are cut
  // off, so the next entry starts on a line of its own.
  const std::int64_t whole = end == std::string::npos ? start : start + static_cast<std::int64_t>(end) + 1;
  if (whole != size_) {
    file_.Truncate(whole);
    file_.SyncData();
    size_ = whole;
  }
  if (end == std::string::npos) return;
  was_empty_ = false;
  // Finds the line end before the last one, which the last line follows. With line ends at 1 and
  // 3, end is 3, begin is 1 and the line is the one byte at 2; with no earlier line end it starts
  // at 0.
  const std::size_t begin = tail.rfind('\n', end == 0 ? 0 : end - 1);
  const std::string_view last = std::string_view(tail).substr(
      begin == std::string::npos || begin == end ? 0 : begin + 1,
      end - (begin == std::string::npos || begin == end ? 0 : begin + 1));
  // Taken without the line end, as LineOf hashes a line before WritePending adds it; otherwise the
  // chain would break at a reopening.
  previous_ = Sha256Of(last);
  const JournalDetails entry = JournalReader().Read(last);
  if (entry.is_object()) {
    next_seq_ = entry.value("seq", std::int64_t{0}) + 1;
    last_event_at_open_ = entry.value("event", std::string());
  }
}

Journal::~Journal() {
  try {
    // An exception leaving the destructor would end the program, so a caller who must learn of a
    // failure calls Close itself.
    Close();
  } catch (const std::exception&) {
  }
}

void Journal::Add(std::string_view event, JournalDetails details) {
  {
    std::lock_guard lock(queue_mutex_);
    Pending entry;
    entry.time = std::chrono::system_clock::now();
    entry.event = event;
    entry.details = std::move(details);
    queue_.entries.push_back(std::move(entry));
  }
  WritePending();
}

// Only queues the row; its line is made by the next WritePending, which Add and Flush call.
void Journal::AddRow(std::int64_t record, std::int64_t n, std::string_view bytes,
                     std::string source, std::string sample) {
  {
    std::lock_guard lock(queue_mutex_);
    Pending& entry = queue_.entries.emplace_back();
    entry.time = std::chrono::system_clock::now();
    entry.event = "row";
    entry.record = record;
    entry.n = n;
    // An offset and not a pointer, because the shared buffer may move as later rows are appended.
    entry.bytes_at = queue_.bytes.size();
    entry.bytes_size = bytes.size();
    entry.source = std::move(source);
    entry.sample = std::move(sample);
    queue_.bytes += bytes;
  }
}

std::string Journal::LineOf(Pending& entry, std::string& bytes) {
  JournalDetails line = JournalDetails::object();
  line.get_ref<JournalDetails::object_t&>().reserve(8 + entry.details.size());
  line["s"] = next_seq_++;
  clock_.Set(entry.time);
  const std::string& utc = clock_.Utc();
  const bool row = entry.record > 0;
  const bool same_date = utc.compare(0, 10, written_date_) == 0;
  // A row on the date last written keeps only its time, "03:28:01.123Z"; other entries carry date
  // and zone in full.
  line["t"] = row && same_date ? utc.substr(11) : utc;
  if (!same_date) written_date_ = utc.substr(0, 10);
  if (!row || clock_.Offset() != written_offset_) line["z"] = clock_.Offset();
  written_offset_ = clock_.Offset();
  if (row) {
    line["row"] = entry.record;
    line["n"] = entry.n;
    if (entry.source != "poll") line["src"] = std::move(entry.source);
    if (!entry.sample.empty()) line["sample"] = std::move(entry.sample);
    if (entry.bytes_size > 0) bytes[entry.bytes_at] = ' ';  // as RecordDigest reads it
    hasher_.Update(std::string_view(bytes).substr(entry.bytes_at, entry.bytes_size));
    line["h"] = Base64Of(hasher_.Final());
  } else {
    line["e"] = std::move(entry.event);
  }
  for (auto& [key, value] : entry.details.items()) line[key] = std::move(value);
  line["p"] = Base64Of(previous_);
  // Line breaks inside values are escaped, so an entry stays on one line. Bytes that are not UTF-8
  // are replaced, where dump would otherwise throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  hasher_.Update(text);
  previous_ = hasher_.Final();
  return text;
}

void Journal::WritePending() {
  // Held from the swap to the write, so that batches of two threads reach the file in queue order.
  // The queue's own lock lasts only for the swap, so AddRow does not wait for the disk.
  std::lock_guard write_lock(write_mutex_);
  writing_.entries.clear();
  writing_.bytes.clear();
  {
    std::lock_guard lock(queue_mutex_);
    std::swap(writing_, queue_);
  }
  if (writing_.entries.empty()) return;
  lines_.clear();
  for (Pending& entry : writing_.entries) {
    lines_ += LineOf(entry, writing_.bytes);
    lines_ += '\n';
  }
  file_.WriteAt(lines_.data(), lines_.size(), size_);
  size_ += static_cast<std::int64_t>(lines_.size());
}

std::string Journal::Flush() {
  WritePending();
  // Another thread may write more lines before this lock is taken; they are synced too, and the
  // digest returned covers them.
  std::lock_guard write_lock(write_mutex_);
  if (file_.IsOpen()) file_.SyncData();
  return HexOf(previous_);
}

void Journal::SyncWithRows() { Flush(); }

void Journal::Close() {
  if (!file_.IsOpen()) return;
  Flush();
  file_.Close();
}

}  // namespace ionlog
