// SPDX-License-Identifier: GPL-3.0-or-later
// The dBase table engine: file layout, the checks and repairs of an open, and
// the record writes.
#include "storage/table_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <utility>

#include "common/local_clock.h"
#include "platform/file_system.h"
#include "storage/field_codec.h"

namespace ionlog {
namespace {

constexpr int kHeaderSize = 32;
constexpr unsigned char kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kDeletedFlag = '*';
constexpr char kLiveFlag = ' ';
constexpr std::int64_t kMaxRecords = std::numeric_limits<std::uint32_t>::max();
constexpr int kMaxKeepingNames = 1000;

[[noreturn]] void ThrowInvalid() { throw TableError("Invalid DBF file."); }

// The message users know, then the system's reason on a line of its own.
[[noreturn]] void ThrowUnableToOpen(const std::string& path, const std::string& reason) {
  throw TableError("Unable to open file \"" + path + "\"\n" + reason);
}

[[noreturn]] void ThrowUnableToOpen(const std::string& path, int code) {
  ThrowUnableToOpen(path, code == EWOULDBLOCK ? kHeldByWriterReason : std::strerror(code));
}

// A write the disk refused: the engine's words, then the system's reason.
[[noreturn]] void ThrowWriteFailed(const IoError& error, const std::string& more = {}) {
  throw TableWriteError(std::strerror(error.code()) + (more.empty() ? "" : "\n" + more));
}

// A sync that failed: the data written since the last one may not be on the disk.
[[noreturn]] void ThrowSyncFailed(int code) {
  throw TableWriteError("Syncing the file to the disk failed: " + std::string(std::strerror(code)));
}

// A replacement of path refused, or failed while writing, saying whether the
// earlier file at path was kept.
[[noreturn]] void ThrowReplaceFailed(const std::string& path, const IoError& error, bool kept) {
  const std::string kept_sentence = kept ? KeptSentence(path) : "";
  if (dynamic_cast<const ReplaceRefused*>(&error) != nullptr) {
    ThrowUnableToOpen(path, error.what() + (kept ? "\n" + kept_sentence : ""));
  }
  ThrowWriteFailed(error, kept_sentence);
}

unsigned Get16(const unsigned char* p) { return p[0] | p[1] << 8; }

std::uint32_t Get32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put16(unsigned char* p, unsigned value) {
  p[0] = value & 0xFF;
  p[1] = value >> 8 & 0xFF;
}

void Put32(unsigned char* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = value >> (8 * i) & 0xFF;
}

// The date of the last update: today.
void StampDate(unsigned char* header) {
  LocalDateTime today = LocalNow();
  header[1] = static_cast<unsigned char>(std::clamp(today.year - 1900, 0, 255));
  header[2] = static_cast<unsigned char>(today.month);
  header[3] = static_cast<unsigned char>(today.day);
}

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsKnownType(char type) { return std::strchr("CNFLDBGIMOTY+0@", type) != nullptr && type; }

// The letter, width and decimals a definition becomes in a dBase III/IV file.
FieldInfo NormaliseDefinition(const FieldDef& def) {
  FieldInfo info;
  info.name = def.name.substr(0, 10);
  std::transform(info.name.begin(), info.name.end(), info.name.begin(), ToUpperAscii);
  int default_width = 0;
  int default_decimals = 0;
  switch (def.kind) {
    case FieldRequest::kText:
      info.type = 'C';
      default_width = 30;
      break;
    case FieldRequest::kInt16:
    case FieldRequest::kUInt16:
      info.type = 'N';
      default_width = 4;
      break;
    case FieldRequest::kInt32:
      info.type = 'N';
      default_width = 9;
      break;
    case FieldRequest::kInt64:
      info.type = 'N';
      default_width = 18;
      break;
    case FieldRequest::kFloat:
      info.type = 'N';
      default_width = 18;
      default_decimals = 8;
      break;
    case FieldRequest::kLogical:
      info.type = 'L';
      break;
    case FieldRequest::kDate:
    case FieldRequest::kDateTime:
      info.type = 'D';
      break;
  }
  info.width = def.width.value_or(default_width);
  info.decimals = def.decimals.value_or(def.width ? 0 : default_decimals);
  switch (info.type) {
    case 'C':
      info.width = std::clamp(info.width, 0, 255);
      info.decimals = 0;
      break;
    case 'N':
      info.width = std::clamp(info.width, 1, 20);
      info.decimals = std::max(std::min(info.decimals, info.width - 2), 0);
      break;
    case 'L':
      info.width = 1;
      info.decimals = 0;
      break;
    default:  // 'D'
      info.width = 8;
      info.decimals = 0;
      break;
  }
  info.kind = KindOfField(info.type, info.width, info.decimals);
  return info;
}

// Later fields with a name already taken get 2, 3, ... appended.
void MakeNamesUnique(std::vector<FieldInfo>& fields) {
  std::set<std::string> taken;
  for (FieldInfo& field : fields) {
    std::string name = field.name;
    for (int suffix = 2; !taken.insert(name).second; ++suffix) {
      name = field.name + std::to_string(suffix);
    }
    field.name = name;
  }
}

// The production index beside the table: same name, extension ".mdx".
bool ProductionIndexExists(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::size_t dot = path.find_last_of('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? path.substr(0, dot)
                         : path;
  return PathExists(stem + ".mdx") || PathExists(stem + ".MDX");
}

// Where the bytes of a table that lost its name are written: its own path when
// that is free (its folder made again if it went), else the first free
// "<stem> (2)<extension>", "<stem> (3)<extension>", ... beside it. Returns the
// new file, locked, and its path.
File CreateKeepingFile(const std::string& path, std::string& kept_path) {
  const std::filesystem::path original = FileSystemPath(path);
  std::error_code ignored;
  std::filesystem::create_directories(original.parent_path(), ignored);
  for (int number = 1;; ++number) {
    kept_path =
        number == 1
            ? path
            : Utf8Path(original.parent_path() /
                       FileSystemPath(Utf8Path(original.stem()) + " (" + std::to_string(number) +
                                      ")" + Utf8Path(original.extension())));
    File file;
    const int error = file.Open(kept_path, File::Access::kReadWrite, File::Creation::kCreateNew);
    if (error == 0) {
      file.TryLockExclusive();  // a file this call created: nobody else holds it
      return file;
    }
    if (error != EEXIST || number == kMaxKeepingNames) {
      throw IoError("open: " + std::string(std::strerror(error)), error);
    }
  }
}

// A new table's structure: its fields with their offsets, and the bytes of
// its header, field descriptors and terminator, the header counting count
// records and dated today. Level 4 writes the language byte; every other
// level writes the dBase III form.
struct NewTableLayout {
  std::vector<FieldInfo> fields;
  int level = 3;
  int header_length = 0;
  int record_length = 0;
  std::string bytes;
};

NewTableLayout LayOutNewTable(const std::vector<FieldDef>& fields, int level,
                              std::uint8_t language, std::int64_t count) {
  NewTableLayout layout;
  int offset = 1;
  for (const FieldDef& def : fields) {
    FieldInfo info = NormaliseDefinition(def);
    info.offset = offset;
    offset += info.width;
    layout.fields.push_back(std::move(info));
  }
  std::size_t header_length = kHeaderSize + kHeaderSize * fields.size() + 1;
  if (header_length > 0xFFFF || offset > 0xFFFF) {
    throw std::invalid_argument("too many or too wide fields for a dBase table");
  }
  layout.level = level == 4 ? 4 : 3;
  layout.header_length = static_cast<int>(header_length);
  layout.record_length = offset;
  layout.bytes.assign(header_length, '\0');
  auto* header = reinterpret_cast<unsigned char*>(layout.bytes.data());
  header[0] = 0x03;
  Put32(header + 4, static_cast<std::uint32_t>(count));
  Put16(header + 8, layout.header_length);
  Put16(header + 10, layout.record_length);
  header[29] = layout.level == 4 ? language : 0;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const FieldInfo& info = layout.fields[i];
    unsigned char* descriptor = header + kHeaderSize * (i + 1);
    std::memcpy(descriptor, info.name.data(), info.name.size());
    descriptor[11] = info.type;
    descriptor[16] = static_cast<unsigned char>(info.width);
    descriptor[17] = static_cast<unsigned char>(info.decimals);
  }
  layout.bytes[header_length - 1] = kTerminator;
  StampDate(header);
  return layout;
}

}  // namespace

TableWriteError::TableWriteError(const std::string& more)
    : TableError("Error while writing occurred. (Disk full?)" + (more.empty() ? "" : "\n" + more)) {}

TableFile::TableFile(std::string path, bool writable)
    : path_(std::move(path)), writable_(writable) {}

TableFile::~TableFile() {
  try {
    Close();
  } catch (const TableError&) {
    // Nothing to tell from a destructor; Close() reports to callers that ask.
  }
}

std::unique_ptr<TableFile> CreateTableFile(const std::string& path,
                                           const std::vector<FieldDef>& fields, int level,
                                           std::uint8_t language, CreateMode mode) {
  std::unique_ptr<TableFile> table(new TableFile(path, true));
  // The whole empty table: header, descriptors, terminator, end-of-file byte.
  NewTableLayout layout = LayOutNewTable(fields, level, language, 0);
  table->fields_ = std::move(layout.fields);
  table->level_ = layout.level;
  table->header_length_ = layout.header_length;
  table->record_length_ = layout.record_length;
  std::string& bytes = layout.bytes;
  bytes += kEndOfFile;
  std::memcpy(table->header_, bytes.data(), kHeaderSize);

  File& file = table->file_;
  bool created = true;
  int error = file.Open(path, File::Access::kReadWrite, File::Creation::kCreateNew);
  if (error == EEXIST) {
    if (mode == CreateMode::kNew) return nullptr;
    created = false;
    // The earlier file goes only once the empty table is complete and synced
    // beside it: a failure leaves it as it was. A read-only file or one that
    // another program writes stays as it is.
    try {
      ReplaceFileWith(path, bytes);
    } catch (const IoError& failure) {
      ThrowReplaceFailed(path, failure, true);
    }
    error = file.Open(path, File::Access::kReadWrite, File::Creation::kOpenExisting);
  }
  if (error != 0) ThrowUnableToOpen(path, error);
  // From here on a failure removes what this call created.
  auto remove_file = [&] {
    file.Close();
    RemoveFile(path);
  };
  if (!file.TryLockExclusive()) {
    if (created) remove_file();
    ThrowUnableToOpen(path, EWOULDBLOCK);
  }
  if (created) {
    try {
      file.WriteAt(bytes.data(), bytes.size(), 0);
      // A new name lasts through a power cut only once its folder is synced.
      SyncFolderOf(path);
    } catch (const IoError& failure) {
      remove_file();
      ThrowWriteFailed(failure);
    }
  }
  table->StartSyncing();
  return table;
}

TableCopy::TableCopy(const std::string& path, const std::vector<FieldDef>& fields,
                     std::int64_t count)
    : path_(path), count_(count) {
  if (count > kMaxRecords) throw TableWriteError(std::strerror(EFBIG));
  NewTableLayout layout = LayOutNewTable(fields, 3, 0, count);
  fields_ = std::move(layout.fields);
  record_length_ = layout.record_length;
  try {
    file_.Open(path);
    file_.Write(layout.bytes);
  } catch (const IoError& failure) {
    ThrowFailure(failure);
  }
}

void TableCopy::Append(std::string_view records) {
  try {
    file_.Write(records);
  } catch (const IoError& failure) {
    ThrowFailure(failure);
  }
  appended_ += static_cast<std::int64_t>(records.size() / record_length_);
}

void TableCopy::Commit() {
  if (appended_ != count_) throw std::logic_error("a table copy got another count of records");
  try {
    file_.Write(std::string_view(&kEndOfFile, 1));
    file_.Commit();
  } catch (const IoError& failure) {
    ThrowFailure(failure);
  }
}

void TableCopy::ThrowFailure(const IoError& failure) const {
  ThrowReplaceFailed(path_, failure, file_.KeepsAFile());
}

std::unique_ptr<TableFile> OpenTableFile(const std::string& path, OpenMode mode,
                                         std::int64_t known_complete) {
  bool writable = mode == OpenMode::kReadWrite;
  std::unique_ptr<TableFile> table(new TableFile(path, writable));
  File& file = table->file_;
  int error = file.Open(path, writable ? File::Access::kReadWrite : File::Access::kReadOnly,
                        File::Creation::kOpenExisting);
  if (error == ENOENT) throw TableError("Open: file not found: \"" + path + "\".");
  if (error != 0) ThrowUnableToOpen(path, error);
  if (writable && !file.TryLockExclusive()) ThrowUnableToOpen(path, EWOULDBLOCK);
  // A reader beside a running writer takes the rows the header counts: the
  // writer updates the count only after the records are complete. A record
  // past it may be half written.
  const bool beside_writer = !writable && file.LockedByAnother();
  table->ReadStructure();
  if (beside_writer) {
    table->count_ = std::min<std::int64_t>(
        table->count_, std::max<std::int64_t>(Get32(table->header_ + 4), known_complete));
  }
  // Writing needs a record that is exactly its fields: with padding of unknown
  // purpose the header may be wrong, and a repair would write into the rows.
  if (writable &&
      table->fields_.back().offset + table->fields_.back().width != table->record_length_) {
    ThrowInvalid();
  }
  if (writable) table->RepairHeader();
  return table;
}

void TableFile::ReadStructure() {
  if (file_.ReadAt(header_, kHeaderSize, 0) < kHeaderSize) ThrowInvalid();
  unsigned char version = header_[0];
  switch (version & 0x07) {
    case 3:
      level_ = header_[29] == 0 ? 3 : 4;
      break;
    case 4:
      level_ = 7;
      break;
    case 2:
    case 5:
      level_ = 25;
      break;
    default:
      if (version != 0x30 && version != 0x31 && version != 0xF5 && version != 0xFB) ThrowInvalid();
      level_ = 25;
  }
  header_count_ = Get32(header_ + 4);
  header_length_ = static_cast<int>(Get16(header_ + 8));
  record_length_ = static_cast<int>(Get16(header_ + 10));
  // A header that reaches past the end of the file is not a header.
  const std::int64_t size = file_.Size();
  if (header_length_ > size) ThrowInvalid();
  count_ =
      record_length_ == 0 ? 0 : std::min((size - header_length_) / record_length_, kMaxRecords);
  // A power cut can leave the file's size covering records that never reached
  // the disk (the end byte and zeros where the flag should be): a trailing
  // record whose flag is neither live nor deleted is torn, cut as the bytes of
  // an unfinished record are.
  while (count_ > 0) {
    char flag = 0;
    file_.ReadAt(&flag, 1, RecordOffset(count_));
    if (flag == ' ' || flag == kDeletedFlag) break;
    --count_;
  }

  // Level 7 has a longer header and 48-byte descriptors; the others 32 bytes.
  const int start = level_ == 7 ? 68 : kHeaderSize;
  const int slot = level_ == 7 ? 48 : 32;
  const int name_size = level_ == 7 ? 32 : 11;
  const int type_at = level_ == 7 ? 32 : 11;
  const int width_at = level_ == 7 ? 33 : 16;
  const int slots = std::max(header_length_ - start, 0) / slot;
  std::string area(static_cast<std::size_t>(slots) * slot, '\0');
  std::size_t got = file_.ReadAt(area.data(), area.size(), start);
  int offset = 1;
  for (int i = 0; i < slots; ++i) {
    const auto* d = reinterpret_cast<const unsigned char*>(area.data()) + i * slot;
    if (static_cast<std::size_t>(i) * slot < got && d[0] == kTerminator) break;
    if (static_cast<std::size_t>(i + 1) * slot > got) ThrowInvalid();
    FieldInfo info;
    const char* name = reinterpret_cast<const char*>(d);
    info.name.assign(name, strnlen(name, name_size));
    std::transform(info.name.begin(), info.name.end(), info.name.begin(), ToUpperAscii);
    info.type = ToUpperAscii(static_cast<char>(d[type_at]));
    if (info.name.empty() || !IsKnownType(info.type)) ThrowInvalid();
    info.width = d[width_at];
    info.decimals = d[width_at + 1];
    info.kind = KindOfField(info.type, info.width, info.decimals);
    info.offset = offset;
    offset += info.width;
    // A field reaching past the record would be read from the next record.
    if (offset > record_length_) ThrowInvalid();
    fields_.push_back(std::move(info));
  }
  // Without fields a table is nothing but a count of empty rows.
  if (fields_.empty()) ThrowInvalid();
  MakeNamesUnique(fields_);
}

void TableFile::RepairHeader() {
  bool changed = Get32(header_ + 4) != count_;
  if (level_ != 25) {
    bool memo = std::any_of(fields_.begin(), fields_.end(), [](const FieldInfo& f) {
      return f.type == 'M' || f.type == 'B' || f.type == 'G';
    });
    header_[0] = memo ? header_[0] | 0x80 : header_[0] & 0x7F;
    changed = true;
  }
  if (header_[28] != 0 && !ProductionIndexExists(path_)) {
    header_[28] = 0;
    changed = true;
  }
  // Bytes of a record that a power cut left unfinished go, so that the file
  // ends with its end mark as a strict reader wants it.
  const std::int64_t end = RecordOffset(count_ + 1);
  const std::int64_t after_end = file_.Size() - end - 1;
  const bool torn = after_end > 0;
  if (!changed && !torn) return;
  try {
    WriteCount(file_);
    if (torn) file_.Truncate(end + 1);
    file_.WriteAt(&kEndOfFile, 1, end);
  } catch (const IoError& failure) {
    ThrowWriteFailed(failure);
  }
  StartSyncing();
}

void TableFile::WriteCount(File& file) {
  unsigned char header[kHeaderSize];
  std::memcpy(header, header_, kHeaderSize);
  const std::int64_t count = count_;
  Put32(header + 4, static_cast<std::uint32_t>(count));
  StampDate(header);
  file.WriteAt(header, kHeaderSize, 0);
  header_count_ = count;
}

void TableFile::StartSyncing(std::int64_t written) {
  if (!sync_) {
    // The header is brought up to date before the sync, so that it is on the
    // disk with the records it counts.
    sync_ = std::make_unique<PeriodicSync>([this] {
      try {
        if (header_count_ != count_) WriteCount(file_);
        companion_.Sync();
        file_.SyncData();
      } catch (const IoError& failure) {
        sync_error_ = failure.code();
        throw;
      }
    });
  }
  sync_->NoteWrite(written);
}

void TableFile::SyncAlongside(std::function<void()> sync) { companion_.Set(std::move(sync)); }

void TableFile::SyncSoon() {
  if (writable_) StartSyncing();
}

void TableFile::Close() {
  if (!file_.IsOpen()) return;
  bool failed = false;
  if (sync_) {  // something was written
    bool unsynced = sync_->Stop();
    failed = sync_->Failed();
    sync_.reset();
    try {
      if (!failed && header_count_ != count_) {
        WriteCount(file_);
        unsynced = true;
      }
      if (!failed && unsynced) {
        companion_.Sync();
        file_.SyncData();
      }
    } catch (const IoError& failure) {
      failed = true;
      sync_error_ = failure.code();
    }
  }
  file_.Close();
  if (failed) ThrowSyncFailed(sync_error_);
}

void TableFile::CheckWritable() const {
  if (!writable_) throw std::logic_error("the table file is open for reading only");
  // Rows written before a failed sync may be lost: the disk is not to be
  // trusted with more until the operator has seen it.
  if (sync_ && sync_->Failed()) ThrowSyncFailed(sync_error_);
}

std::int64_t TableFile::RecordOffset(std::int64_t n) const {
  return header_length_ + (n - 1) * record_length_;
}

void TableFile::CheckRecord(std::int64_t n) const {
  if (n < 1 || n > count_) throw std::out_of_range("record number out of range");
}

std::string TableFile::BlankRecord() const { return std::string(record_length_, ' '); }

std::string TableFile::ReadRecord(std::int64_t n) const {
  CheckRecord(n);
  std::string record(record_length_, ' ');
  if (file_.ReadAt(record.data(), record.size(), RecordOffset(n)) < record.size()) ThrowInvalid();
  return record;
}

std::int64_t TableFile::ReadRecords(std::int64_t first, std::int64_t count,
                                    std::string& out) const {
  count = std::clamp<std::int64_t>(count_ - first + 1, 0, count);
  out.resize(static_cast<std::size_t>(count) * record_length_);
  std::size_t got = count > 0 ? file_.ReadAt(out.data(), out.size(), RecordOffset(first)) : 0;
  return static_cast<std::int64_t>(got) / std::max(record_length_, 1);
}

void TableFile::ScanLiveRecords(
    const std::function<void(std::int64_t, std::string_view)>& visit) const {
  const std::int64_t per_chunk =
      std::max<std::int64_t>(1, (std::int64_t{1} << 20) / record_length_);
  std::string chunk;
  for (std::int64_t first = 1; first <= count_; first += per_chunk) {
    std::int64_t got = ReadRecords(first, per_chunk, chunk);
    for (std::int64_t i = 0; i < got; ++i) {
      std::string_view record(chunk.data() + i * record_length_, record_length_);
      if (record[0] != kDeletedFlag) visit(first + i, record);
    }
    if (got < per_chunk) break;
  }
}

std::int64_t TableFile::AppendRecord(std::string_view record) { return AppendRecords(record); }

std::int64_t TableFile::AppendRecords(std::string_view records) {
  CheckWritable();
  std::int64_t added = static_cast<std::int64_t>(records.size()) / record_length_;
  if (added == 0 || records.size() % record_length_ != 0) {
    throw std::invalid_argument("not a whole number of records");
  }
  if (count_ + added > kMaxRecords) throw TableWriteError(std::strerror(EFBIG));
  const std::int64_t end = RecordOffset(count_ + 1);
  // Puts the end back as it was; what fails here the next open repairs.
  auto restore_end = [&] {
    try {
      file_.Truncate(end + 1);
      file_.WriteAt(&kEndOfFile, 1, end);
    } catch (const IoError&) {
    }
  };
  append_buffer_.assign(records).push_back(kEndOfFile);
  try {
    file_.WriteAt(append_buffer_.data(), append_buffer_.size(), end);
  } catch (const IoError& failure) {
    restore_end();
    ThrowWriteFailed(failure);
  }
  // Counted once complete: the header the sync writes never counts a record
  // that is not there yet.
  count_ += added;
  StartSyncing(static_cast<std::int64_t>(records.size()));
  return count_;
}

void TableFile::CheckStillAtPath() {
  if (file_.IsNamedBy(path_)) return;
  const std::string lost = "The data file \"" + path_ + "\" was deleted or replaced while in use; ";
  std::string kept_path;
  File kept;
  try {
    kept = CreateKeepingFile(path_, kept_path);
  } catch (const IoError& error) {
    throw TableError(lost + "its rows could not be written back (" + error.what() + ").");
  }
  try {
    std::string chunk(1 << 20, '\0');
    const std::int64_t size = file_.Size();
    for (std::int64_t at = 0; at < size;) {
      const std::size_t got = file_.ReadAt(chunk.data(), chunk.size(), at);
      if (got == 0) throw IoError("pread: the file ended early", EIO);
      kept.WriteAt(chunk.data(), got, at);
      at += static_cast<std::int64_t>(got);
    }
    WriteCount(kept);  // the header copied may lag behind the rows
    kept.SyncData();
    SyncFolderOf(kept_path);
    // Later writes go to the kept file; the background sync is moved over too.
    if (sync_) sync_->Stop();
    sync_.reset();
    file_ = std::move(kept);
  } catch (const IoError& error) {
    kept.Close();
    ::unlink(kept_path.c_str());
    throw TableError(lost + "its rows could not be written back (" + error.what() + ").");
  }
  const std::string previous = std::exchange(path_, kept_path);
  StartSyncing();
  throw TableError(lost + (kept_path == previous
                               ? "its rows were written back to it."
                               : "its rows were written to \"" + kept_path + "\"."));
}

void TableFile::RewriteRecord(std::int64_t n, std::string_view record) {
  CheckWritable();
  CheckRecord(n);
  if (record.size() != static_cast<std::size_t>(record_length_)) {
    throw std::invalid_argument("record of the wrong length");
  }
  const std::string before = ReadRecord(n);
  try {
    file_.WriteAt(record.data(), record.size(), RecordOffset(n));
  } catch (const IoError& failure) {
    try {  // a torn record is worse than the old one
      file_.WriteAt(before.data(), before.size(), RecordOffset(n));
    } catch (const IoError&) {
    }
    ThrowWriteFailed(failure);
  }
  StartSyncing();
}

void TableFile::MarkRecordDeleted(std::int64_t n) {
  CheckWritable();
  CheckRecord(n);
  try {
    file_.WriteAt(&kDeletedFlag, 1, RecordOffset(n));
  } catch (const IoError& failure) {
    ThrowWriteFailed(failure);
  }
  StartSyncing();
}

void TableFile::MarkAllRecordsDeleted() {
  SetDeletionFlags(count_, [](std::int64_t) { return true; }, kDeletedFlag);
}

void TableFile::UnmarkRecordsDeleted(const std::vector<std::uint8_t>& records) {
  SetDeletionFlags(
      std::min<std::int64_t>(count_, static_cast<std::int64_t>(records.size())),
      [&records](std::int64_t n) { return records[static_cast<std::size_t>(n - 1)] != 0; },
      kLiveFlag);
}

void TableFile::SetDeletionFlags(std::int64_t last,
                                 const std::function<bool(std::int64_t n)>& chosen, char flag) {
  CheckWritable();
  if (record_length_ == 0) return;
  const std::int64_t per_chunk =
      std::max<std::int64_t>(1, (std::int64_t{1} << 20) / record_length_);
  std::string chunk;
  for (std::int64_t first = 1; first <= last; first += per_chunk) {
    const std::int64_t asked = std::min(per_chunk, last - first + 1);
    const std::int64_t got = ReadRecords(first, asked, chunk);
    bool changed = false;
    for (std::int64_t i = 0; i < got; ++i) {
      if (!chosen(first + i)) continue;
      char& record_flag = chunk[static_cast<std::size_t>(i * record_length_)];
      changed = changed || record_flag != flag;
      record_flag = flag;
    }
    if (changed) {
      try {
        file_.WriteAt(chunk.data(), static_cast<std::size_t>(got * record_length_),
                      RecordOffset(first));
      } catch (const IoError& failure) {
        StartSyncing();
        ThrowWriteFailed(failure);
      }
    }
    if (got < asked) break;
  }
  StartSyncing();
}

}  // namespace ionlog
