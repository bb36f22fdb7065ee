// SPDX-License-Identifier: GPL-3.0-or-later
// The dBase table engine: one table file with its header, field descriptors
// and fixed-length records. Creates dBase III (or IV) tables, opens the dBase
// III/IV, level-7 and FoxPro variants with the usual repairs, and appends,
// rewrites and marks records. Not safe for use from two threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/field_info.h"
#include "storage/file_io.h"
#include "storage/open_mode.h"
#include "storage/periodic_sync.h"
#include "storage/table_error.h"

namespace ionlog {

// The kind of value a new field is asked for; mapped to a letter on creation.
enum class FieldRequest {
  kText,
  kInt16,
  kInt32,
  kInt64,
  kUInt16,
  kFloat,
  kLogical,
  kDate,
  kDateTime
};

struct FieldDef {
  std::string name;
  FieldRequest kind = FieldRequest::kText;
  std::optional<int> width;     // the kind's default width when absent
  std::optional<int> decimals;  // the kind's default when no width is given either, else 0
};

enum class CreateMode {
  kReplace,  // an existing file is replaced by the empty table written aside
  kNew,      // an existing file is left alone: CreateTableFile returns nullptr
};

class TableFile;

// Creates an empty table file and returns it open for writing (Close() it to
// finish). Level 4 writes the language byte; every other level writes the
// dBase III form. An existing file is replaced as a ReplacementFile replaces
// it: only by the complete, synced empty table. On failure nothing of the
// table remains and an existing file is as it was; "Unable to open file" and
// the write error carry the system's reason on a second line.
std::unique_ptr<TableFile> CreateTableFile(const std::string& path,
                                           const std::vector<FieldDef>& fields, int level,
                                           std::uint8_t language = 0,
                                           CreateMode mode = CreateMode::kReplace);

// A new dBase III table written from its start to its end, for a copy of
// another table's rows: the header counting the records to come, the records,
// the end-of-file byte. It is written aside (ReplacementFile) and takes the
// place of a file at path only once complete and synced, so that after any
// failure that file is as it was, byte for byte. Refusals throw "Unable to
// open file "<path>"" with the system's reason on a second line; failed writes
// and syncs TableWriteError; both add KeptSentence when a file was there.
class TableCopy {
 public:
  TableCopy(const std::string& path, const std::vector<FieldDef>& fields, std::int64_t count);
  TableCopy(const TableCopy&) = delete;
  TableCopy& operator=(const TableCopy&) = delete;

  const std::vector<FieldInfo>& Fields() const { return fields_; }
  int RecordLength() const { return record_length_; }
  // Appends whole records.
  void Append(std::string_view records);
  // Ends the table and puts it in place; the records appended must be the
  // count given.
  void Commit();

 private:
  // "Unable to open file" for a refusal, the write error for a failed write,
  // each with the reason and whether the earlier file was kept.
  [[noreturn]] void ThrowFailure(const IoError& failure) const;

  std::string path_;
  ReplacementFile file_;
  std::vector<FieldInfo> fields_;
  int record_length_ = 0;
  std::int64_t count_ = 0;
  std::int64_t appended_ = 0;
};

// Opens an existing table file. Fails with "Open: file not found: "%s".",
// "Unable to open file "%s"" (the reason on a second line) or "Invalid DBF
// file.", changing nothing. A header
// that contradicts the file (reaching past its end, no fields, a field past
// the record) is invalid; so, for writing only, is a record longer than its
// fields. The records are the whole ones in the file, whatever the header
// counts: after a crash the rows stored since the header's last update are
// all there, and trailing records whose flag is neither " " nor "*" (what a
// power cut leaves where the size got ahead of the data) are not. kReadWrite
// repairs the header (count from the file size, memo bit, index flag, torn
// bytes after the last whole record cut off). kReadOnly
// makes the same repairs in memory only, and beside a writer that holds the
// file it takes the records the header counts, which are complete (the writer
// brings the count up to date within a second), or the first known_complete
// when that is more: a follower in the writer's own process is told which
// records are stored (FileWrite).
std::unique_ptr<TableFile> OpenTableFile(const std::string& path,
                                         OpenMode mode = OpenMode::kReadWrite,
                                         std::int64_t known_complete = 0);

class TableFile {
 public:
  ~TableFile();  // closes; a failing final sync is not reported here
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // Writes what is pending, syncs and releases the file. Throws
  // TableWriteError when the disk refuses, after releasing the file.
  void Close();

  const std::string& Path() const { return path_; }
  FileIdentity Identity() const { return file_.Identity(); }
  // 3 dBase III, 4 dBase IV, 7, 25 FoxPro.
  int Level() const { return level_; }
  std::uint8_t Language() const { return header_[29]; }
  bool Writable() const { return writable_; }
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  int RecordLength() const { return record_length_; }
  // Records in the file, rows marked deleted included.
  std::int64_t CountRecords() const { return count_; }

  // An all-blank record: flag and every field byte 0x20.
  std::string BlankRecord() const;
  // Record n (from 1) as bytes.
  std::string ReadRecord(std::int64_t n) const;
  // Records first .. first+count-1 into out (resized); returns how many were read.
  std::int64_t ReadRecords(std::int64_t first, std::int64_t count, std::string& out) const;
  // Calls visit(n, bytes) for each record not marked deleted, in file order.
  void ScanLiveRecords(const std::function<void(std::int64_t, std::string_view)>& visit) const;

  // Writes a new record at the end with 0x1A after it, in one write; returns
  // its number. The header's count and date follow in the background sync
  // (within a second) and at the close, so another program reading the file
  // meanwhile sees the rows the header counts. On a write error the count
  // stays as it was and TableWriteError is thrown.
  std::int64_t AppendRecord(std::string_view record);
  // The same for several whole records at once; returns the last number.
  std::int64_t AppendRecords(std::string_view records);
  // Called after writes: returns when the path still names the open file. When
  // it does not (the file or its folder was deleted, or another file took the
  // name), the table's bytes are written to a new file at the path, or beside
  // it when the name is taken, which the table goes on with; then TableError
  // tells the operator what happened and where the rows are.
  void CheckStillAtPath();
  // Writes record n in place; on a write error the old bytes are put back.
  void RewriteRecord(std::int64_t n, std::string_view record);
  void MarkRecordDeleted(std::int64_t n);
  // Marks every record deleted, rewriting a block of records per write; only
  // the deletion flags change, so the file is valid after any of the writes.
  void MarkAllRecordsDeleted();
  // Takes the deletion mark off every record n with records[n - 1] set, a
  // block of records per write, as MarkAllRecordsDeleted puts it on.
  void UnmarkRecordsDeleted(const std::vector<std::uint8_t>& records);
  // sync is called in every sync of the rows (the background pass and the
  // close), just before the file itself is synced; it must not throw. An
  // empty one ends it, after a call under way.
  void SyncAlongside(std::function<void()> sync);
  // Has the background pass sync the file and its companion within a second,
  // as after a write of the file (the companion wrote something of its own).
  void SyncSoon();

 private:
  friend std::unique_ptr<TableFile> CreateTableFile(const std::string&,
                                                    const std::vector<FieldDef>&, int, std::uint8_t,
                                                    CreateMode);
  friend std::unique_ptr<TableFile> OpenTableFile(const std::string&, OpenMode, std::int64_t);

  TableFile(std::string path, bool writable);
  // Sets the deletion flag of each chosen record of 1..last to flag.
  void SetDeletionFlags(std::int64_t last, const std::function<bool(std::int64_t n)>& chosen,
                        char flag);
  void ReadStructure();
  void RepairHeader();
  // Writes header_ into file with the records counted now and today's date.
  // The background sync calls it too: header_ itself is left as it is.
  void WriteCount(File& file);
  void CheckWritable() const;
  std::int64_t RecordOffset(std::int64_t n) const;
  void CheckRecord(std::int64_t n) const;
  // Something was written (written bytes, when many may come in a row).
  void StartSyncing(std::int64_t written = 0);

  std::string path_;
  bool writable_;
  File file_;
  unsigned char header_[32] = {};  // as read or repaired; fixed while the file is open
  int level_ = 3;
  int header_length_ = 0;
  int record_length_ = 0;
  // Complete records; also read by the background sync for the header.
  std::atomic<std::int64_t> count_ = 0;
  std::atomic<std::int64_t> header_count_ = 0;  // the count the file's header holds
  std::vector<FieldInfo> fields_;
  std::string append_buffer_;  // the records and the end mark of an append
  SyncCompanion companion_;  // outlives sync_'s thread
  std::unique_ptr<PeriodicSync> sync_;
  std::atomic<int> sync_error_ = 0;  // the errno value of the sync that failed
};

}  // namespace ionlog
