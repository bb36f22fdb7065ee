// SPDX-License-Identifier: GPL-3.0-or-later
// The journal beside a data file, "<data file>.journal": JSON Lines, one entry
// a line, each naming the SHA-256 of the line before it, so that an entry
// changed, removed or moved breaks the chain. Appended only, through File;
// a torn last line (a crash in the middle of a write) is cut at the next open.
// Written in the compact form (journal_entry.h); a journal begun in the full
// form goes on in the compact one.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/sha256.h"
#include "storage/file_io.h"

namespace ionlog {

using JournalDetails = nlohmann::ordered_json;

std::string JournalPathOf(const std::string& data_file);

// The digest the journal keeps of a record: the SHA-256 of its bytes with the
// deletion flag read as live (a deletion is an entry of its own).
Digest RecordDigest(std::string_view record);

// The "prev" of the first entry: no line before it.
inline constexpr char kNoPreviousEntry[] =
    "0000000000000000000000000000000000000000000000000000000000000000";

// The times an entry carries: UTC, "2026-12-18T03:28:01.123Z", and the
// offset of the local time, "+03:00". The calendar is worked out once a second.
class EntryClock {
 public:
  void Set(std::chrono::system_clock::time_point time);
  const std::string& Utc() const { return utc_; }
  const std::string& Offset() const { return offset_; }

 private:
  std::int64_t second_ = -1;
  std::string utc_;     // "2026-12-18T03:28:01.123Z"
  std::string offset_;  // "+03:00"
};

class Journal {
 public:
  // Opens the journal of data_file, creating it when there is none. A last
  // line without its line end is cut off. Throws IoError.
  explicit Journal(const std::string& data_file);
  ~Journal();  // Close(), a failure unreported
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& Path() const { return path_; }
  // The journal held no entry when it was opened.
  bool WasEmpty() const { return was_empty_; }
  // The event of the last entry found at the open ("" for none).
  const std::string& LastEventAtOpen() const { return last_event_at_open_; }

  // Writes an entry now: {"s", "t", "z", "e": event, details..., "p"}. It
  // reaches the disk with the next SyncWithRows or Flush.
  void Add(std::string_view event, JournalDetails details);
  // A stored row: its entry {"s", "t", "row": record, "n", "src", "sample"
  // when set, "h": SHA-256 of bytes, "p"} is made and written by the next
  // SyncWithRows or Flush, so that storing a row costs little more than a copy.
  void AddRow(std::int64_t record, std::int64_t n, std::string_view bytes, std::string source,
              std::string sample);
  // Writes everything waiting and syncs; the SHA-256 of the last line (hex).
  std::string Flush();
  // Flush for the data file's own sync pass, just before the rows are synced,
  // so that no row is on the disk by a sync before its entry. Throws IoError:
  // a journal that cannot be synced fails the rows' sync with it, so the
  // table refuses further rows as it does when its own sync fails.
  void SyncWithRows();
  // Flush() and closes. Throws IoError.
  void Close();

 private:
  struct Pending {
    std::chrono::system_clock::time_point time;
    std::string event;
    JournalDetails details;
    std::int64_t record = 0;  // a row: its record number, n and bytes
    std::int64_t n = 0;
    std::size_t bytes_at = 0;  // in the bytes of the queue
    std::size_t bytes_size = 0;
    std::string source;
    std::string sample;
  };
  // The entries waiting and the rows' bytes, one after another: swapped with
  // the writer's pair, so that both keep their room and storing a row
  // allocates nothing.
  struct Queue {
    std::vector<Pending> entries;
    std::string bytes;
  };
  // Makes the lines of the pending entries and writes them; under write_mutex_.
  void WritePending();
  std::string LineOf(Pending& entry, std::string& bytes);

  std::string path_;
  File file_;
  std::int64_t size_ = 0;
  bool was_empty_ = true;
  std::string last_event_at_open_;
  std::mutex queue_mutex_;
  Queue queue_;
  std::mutex write_mutex_;  // the lines, the chain, the file and writing_
  Queue writing_;
  std::int64_t next_seq_ = 1;
  Digest previous_{};          // SHA-256 of the last line
  std::string written_date_;   // "2026-12-18": the UTC date of the last entry written
  std::string written_offset_;  // and its offset, "+03:00"
  std::string lines_;
  EntryClock clock_;
  Sha256 hasher_;
};

}  // namespace ionlog
