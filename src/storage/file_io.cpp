// SPDX-License-Identifier: GPL-3.0-or-later
// The fault seam and what is common, and the engine's file access on POSIX
// (Win32: file_io_win32.cpp).
#include "storage/file_io.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/removed_on_interrupt.h"

namespace ionlog {
namespace {

// One armed failure of the fault seam: the n-th call from the arming fails,
// counting the calls of every thread or only those of the arming thread.
class Fault {
 public:
  explicit Fault(bool arming_thread_only) : arming_thread_only_(arming_thread_only) {}

  // The count is stored last: once another thread can take from it, the flag is already cleared
  // and the thread id set. The other way round, a failure hit at once could have its flag wiped.
  void Arm(std::int64_t n) {
    happened_ = false;
    armed_by_ = std::this_thread::get_id();
    calls_until_failure_ = n;
  }
  bool Happened() const { return happened_; }

  // True when the armed failure hits this call.
  bool Hit() {
    // Asked before the count is touched, so that calls of other threads do not use it up.
    if (arming_thread_only_ && armed_by_.load() != std::this_thread::get_id()) return false;
    std::int64_t left = calls_until_failure_.load();
    while (left > 0) {
      // A failed exchange reloads left and tries again, so two threads cannot take the same count.
      // Armed with 3, the calls go 3 to 2, 2 to 1 and 1 to 0, and the third one fails; at 0 later
      // calls pass.
      if (calls_until_failure_.compare_exchange_weak(left, left - 1)) {
        if (left == 1) {
          happened_ = true;
          return true;
        }
        return false;
      }
    }
    return false;
  }

 private:
  const bool arming_thread_only_;
  std::atomic<std::thread::id> armed_by_;
  std::atomic<std::int64_t> calls_until_failure_{0};
  std::atomic<bool> happened_{false};
};

// The background sync's header write is not counted, so that a test's count
// of writes does not depend on when the sync runs; a sync fails on any thread.
Fault write_fault(true);
Fault sync_fault(false);

// "data/a.dbf" gives "data", "/a.dbf" gives "/" and "a.dbf" gives ".". FolderSynced compares these
// results as text, so a folder has to be spelled the same way throughout a recording.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kFolderSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// What the disk holds of the files recorded for a power cut.
class PowerLossRecorder {
 public:
  void Start() {
    std::lock_guard lock(mutex_);
    recording_ = true;
    off_ = false;
    writes_until_cut_ = 0;
    files_.clear();
    open_.clear();
    renames_.clear();
  }
  void CutAfter(std::int64_t n) {
    std::lock_guard lock(mutex_);
    writes_until_cut_ = n;
  }
  // Without a recording, as in the program, no lock is taken.
  bool Off() {
    if (!recording_) return false;
    std::lock_guard lock(mutex_);
    return off_;
  }
  bool DropWrite() {
    if (!recording_) return false;
    std::lock_guard lock(mutex_);
    if (off_) return true;
    // With n = 2 the first write leaves 1, the second still goes through and turns the power off,
    // and the third is dropped. At 0 no cut is pending.
    if (writes_until_cut_ > 0 && --writes_until_cut_ == 0) off_ = true;  // after this write
    return false;
  }
  void Opened(const std::string& path, std::intptr_t handle, bool created) {
    if (!recording_) return;
    std::lock_guard lock(mutex_);
    open_[handle] = path;
    // A file seen before keeps its recorded state: reading it again on a second opening would
    // count bytes as on disk that were not synced.
    if (files_.count(path) != 0) return;
    OnDisk& file = files_[path];
    // A new file starts with no bytes and a name that a power cut would lose; one that existed is
    // taken to be on disk in full.
    file.name_synced = !created;
    if (!created) file.bytes = Contents(path);
  }
  void Closed(std::intptr_t handle) {
    if (!recording_) return;
    std::lock_guard lock(mutex_);
    // The system hands out handle numbers again, so a stale entry would credit a later sync to the
    // wrong path.
    open_.erase(handle);
  }
  void Synced(std::intptr_t handle) {
    if (!recording_) return;
    std::lock_guard lock(mutex_);
    const auto path = open_.find(handle);
    // The file is read back through its path, so the path must still name the file behind the
    // handle; Commit therefore syncs before it renames.
    if (path != open_.end()) files_[path->second].bytes = Contents(path->second);
  }
  void FolderSynced(const std::string& folder) {
    if (!recording_) return;
    std::lock_guard lock(mutex_);
    for (auto& [path, file] : files_) {
      if (FolderOf(path) == folder) file.name_synced = true;
    }
    // A rename becomes lasting with its target's folder. The new name then gets the bytes the old
    // one had at its last sync, not its present contents, so a rename without a sync before it
    // shows up as lost data after Restore.
    for (auto rename = renames_.begin(); rename != renames_.end();) {
      if (FolderOf(rename->second) != folder) {
        ++rename;
        continue;
      }
      files_[rename->second] = {files_[rename->first].bytes, true};
      files_.erase(rename->first);
      rename = renames_.erase(rename);
    }
  }
  void Renamed(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    if (recording_) renames_.emplace_back(from, to);
  }
  void Restore(bool size_kept) {
    std::lock_guard lock(mutex_);
    for (const auto& [path, file] : files_) {
      if (!file.name_synced) {
        RemoveFile(path);
        continue;
      }
      std::string bytes = file.bytes;
      // With 100 synced bytes and a file that had grown to 150, the result is the 100 bytes and 50
      // zeros. The size has to be read before the stream below empties the file.
      if (size_kept) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
        if (size > static_cast<std::streamoff>(bytes.size())) bytes.resize(static_cast<std::size_t>(size), '\0');
      }
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Ends the cut as well, so that writes after the restore reach the files again.
    recording_ = false;
    off_ = false;
    writes_until_cut_ = 0;
    files_.clear();
    open_.clear();
    renames_.clear();
  }

 private:
  static std::string Contents(const std::string& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  struct OnDisk {
    std::string bytes;
    bool name_synced = false;
  };
  std::mutex mutex_;
  // Atomic because most methods test it before taking the mutex; the other fields are used under
  // the mutex.
  std::atomic<bool> recording_ = false;
  bool off_ = false;
  std::int64_t writes_until_cut_ = 0;
  std::map<std::string, OnDisk> files_;
  std::map<std::intptr_t, std::string> open_;
  std::vector<std::pair<std::string, std::string>> renames_;  // not yet in a synced folder
};

PowerLossRecorder power_loss;

}  // namespace

void RecordForPowerLoss() { power_loss.Start(); }

void CutPowerAfterNthWrite(std::int64_t n) { power_loss.CutAfter(n); }

bool PowerCutHappened() { return power_loss.Off(); }

void RestoreAfterPowerCut(bool size_kept) { power_loss.Restore(size_kept); }

bool DropWrite() { return power_loss.DropWrite(); }

bool PowerIsOff() { return power_loss.Off(); }

void NoteOpened(const std::string& path, std::intptr_t handle, bool created) {
  power_loss.Opened(path, handle, created);
}

void NoteClosed(std::intptr_t handle) { power_loss.Closed(handle); }

void NoteSynced(std::intptr_t handle) { power_loss.Synced(handle); }

void NoteFolderSynced(const std::string& folder) { power_loss.FolderSynced(folder); }

void NoteRenamed(const std::string& from, const std::string& to) { power_loss.Renamed(from, to); }

IoError::IoError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}

void FailNthWrite(std::int64_t n) { write_fault.Arm(n); }

bool WriteFailureHappened() { return write_fault.Happened(); }

void FailNthSync(std::int64_t n) { sync_fault.Arm(n); }

bool SyncFailureHappened() { return sync_fault.Happened(); }

bool InjectWriteFailure() { return write_fault.Hit(); }

bool InjectSyncFailure() { return sync_fault.Hit(); }

File::~File() { Close(); }

// The source is left with kNoHandle, so its destructor does not close the handle that now belongs
// here.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test, moving a file onto itself would close its own handle.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

ReplaceRefused::ReplaceRefused(int code) : IoError(std::strerror(code), code) {}

// The name depends on the target alone, so a second export to the same target meets the first
// one's file, and its lock, in OpenTemporary.
std::string TemporaryPathFor(const std::string& target) {
  constexpr std::string_view kSuffix = ".ionlog-unfinished";
  constexpr std::size_t kMaxName = 255;
  const std::size_t slash = target.find_last_of(kFolderSeparators);
  const std::size_t folder_size = slash == std::string::npos ? 0 : slash + 1;
  std::string_view name = std::string_view(target).substr(folder_size);
  std::string temporary = target.substr(0, folder_size) + ".";
  // The leading dot and the suffix take 19 bytes, so a name of up to 236 bytes is used whole.
  if (1 + name.size() + kSuffix.size() <= kMaxName) {
    temporary += name;
  } else {
    // FNV-1a of the whole name keeps two long names with one beginning apart.
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[10];
    std::snprintf(hex, sizeof hex, "~%08x", static_cast<unsigned>(hash));
    // This leaves 227 bytes: 1 for the dot, 227 of the name, 9 for "~" and eight hex digits and 18
    // for the suffix make 255.
    const std::size_t room = kMaxName - 1 - (sizeof hex - 1) - kSuffix.size();
    temporary += name.substr(0, CharacterBoundaryWithin(name, room));
    temporary += hex;
  }
  return temporary += kSuffix;
}

ReplacementFile::ReplacementFile() = default;

ReplacementFile::~ReplacementFile() {
  // An empty temporary_ means that the target is written directly, that Open did not get as far as
  // creating the file, or that Commit has renamed it; in none of these cases is there a file to
  // remove.
  if (!temporary_.empty()) {
    file_.Close();
    RemoveFile(temporary_);
  }
}

void ReplacementFile::Open(const std::string& path) {
  // The link is resolved first, so that the temporary file lies beside the real file and the
  // rename replaces that file, not the link.
  target_ = FollowLink(path);
  if (IsSpecialFile(target_)) {
    const int error = file_.Open(target_, File::Access::kWriteOnly, File::Creation::kOpenExisting);
    if (error != 0) throw ReplaceRefused(error);
    return;
  }
  // Set before CheckTarget, which may throw: KeepsAFile must give the right answer after a refusal
  // too.
  keeps_a_file_ = PathExists(target_) && !IsDirectory(target_);
  CheckTarget();
  OpenTemporary();
}

void ReplacementFile::CheckTarget() const {
  // A missing target passes both checks: WriteRefusal returns 0 for it, and the open below fails,
  // so no lock is asked about.
  if (const int error = WriteRefusal(target_); error != 0) throw ReplaceRefused(error);
  File existing;
  if (existing.Open(target_, File::Access::kReadOnly, File::Creation::kOpenExisting) == 0 &&
      existing.LockedByAnother()) {
    throw ReplaceRefused(kHeldByWriterReason, EBUSY);
  }
}

void ReplacementFile::OpenTemporary() {
  const std::string temporary = TemporaryPathFor(target_);
  // A round that finds a leftover removes it and the next one creates the file. The limit ends the
  // loop when other exports keep taking the name in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Guarded from before it exists: an interrupt right after its creation removes it too.
    guard_ = std::make_unique<RemovedOnInterrupt>(temporary);
    const int error = file_.Open(temporary, File::Access::kWriteOnly, File::Creation::kCreateNew);
    if (error == 0) {
      // Held while it is written: tells a running export from a leftover.
      file_.TryLockExclusive();
      // Set once the file is ours, as the destructor removes whatever is named here.
      temporary_ = temporary;
      return;
    }
    // The file under this name was made by someone else, so an interrupt from here on must not
    // remove it.
    guard_.reset();
    if (error != EEXIST) throw ReplaceRefused(error);
    // The lock of an export that ended went with it: what is unlocked is a leftover.
    File leftover;
    if (leftover.Open(temporary, File::Access::kReadOnly, File::Creation::kOpenExisting) != 0) {
      continue;
    }
    if (!leftover.TryLockExclusive()) {
      throw ReplaceRefused("in use: another export to this file is being written", EBUSY);
    }
    // Between the open and the lock another export may have removed the leftover and created its
    // own file under the same name. Removing by path would then delete that one, so the name must
    // still lead to the file locked here.
    if (leftover.IsNamedBy(temporary)) RemoveFile(temporary);
  }
  throw ReplaceRefused(EEXIST);
}

void ReplacementFile::Write(std::string_view bytes) {
  file_.Write(bytes.data(), bytes.size());
  written_ += static_cast<std::int64_t>(bytes.size());
  // The disk writes what is done while the rest is made: the sync at the end
  // then waits for the last few megabytes only.
  constexpr std::int64_t kWriteBackStep = 8 << 20;
  // The step is 8 MiB. With pieces of 3 MiB the third one brings the total to 9, the write-back of
  // all 9 starts, and the next one starts at 18. The offsets count from 0 because the temporary
  // file is new.
  if (written_ - written_back_ >= kWriteBackStep) {
    file_.StartWriteBack(written_back_, written_ - written_back_);
    written_back_ = written_;
  }
}

void ReplacementFile::Commit() {
  // The data must be on disk before the rename; otherwise a power cut could leave the target's
  // name on a file with missing contents.
  file_.SyncData();
  if (!temporary_.empty()) {
    // Another program may have taken the target up while this file was written.
    CheckTarget();
    // Done before the rename, so that the new file does not appear under the target's name with
    // other permissions.
    if (PathExists(target_)) file_.TakePermissionsOf(target_);
    if (!PowerIsOff()) {
      // temporary_ is still set when this throws, so the destructor removes the file and the
      // target stays as it was.
      if (const int error = RenameOverTarget(); error != 0) throw ReplaceRefused(error);
      NoteRenamed(temporary_, target_);
    }
    // Cleared before the folder is synced: if that sync throws, the rename has already happened,
    // so there is no temporary file left to remove and KeepsAFile must be false.
    temporary_.clear();
    guard_.reset();
    keeps_a_file_ = false;
    SyncFolderOf(target_);
  }
  file_.Close();
}

void ReplaceFileWith(const std::string& path, std::string_view bytes) {
  ReplacementFile file;
  file.Open(path);
  file.Write(bytes);
  file.Commit();
}

std::string KeptSentence(const std::string& path) {
  return "The file \"" + path + "\" was kept as it was.";
}

#ifndef _WIN32
namespace {

[[noreturn]] void ThrowErrno(const char* call, int code) {
  throw IoError(std::string(call) + ": " + std::strerror(code), code);
}

}  // namespace

int File::Open(const std::string& path, Access access, Creation creation) {
  Close();
  int flags = O_CLOEXEC | (access == Access::kReadOnly    ? O_RDONLY
                           : access == Access::kWriteOnly ? O_WRONLY
                                                          : O_RDWR);
  if (creation == Creation::kCreateNew) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    // A new file gets mode 0666 less the process's umask; TakePermissionsOf later puts the
    // target's mode in its place.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  handle_ = fd;
  struct stat st;
  // POSIX lets a folder be opened for reading, so it is looked for here and reported as EISDIR,
  // the error that opening it for writing gives.
  if (::fstat(handle_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    return EISDIR;
  }
  NoteOpened(path, handle_, creation == Creation::kCreateNew);
  return 0;
}

bool File::TryLockExclusive() {
  int rc;
  do {
    // flock ties the lock to this opening of the file, so a second File on the same path is
    // refused even within one process, and the lock ends with the last descriptor of the opening.
    rc = ::flock(handle_, LOCK_EX | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool File::LockedByAnother() const {
  // A shared lock is refused only while someone holds the exclusive one; the
  // shared lock taken to ask is dropped at once, so no writer is kept out.
  int rc;
  // Call this on a File that holds no lock itself: flock would turn its exclusive lock into the
  // shared one, and the unlock would then drop it.
  do {
    rc = ::flock(handle_, LOCK_SH | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  // Other errors, such as a file system without locks, count as not locked.
  if (rc < 0) return errno == EWOULDBLOCK;
  ::flock(handle_, LOCK_UN);
  return false;
}

void File::Close() {
  if (handle_ == kNoHandle) return;
  // Noted before the close: afterwards another thread could be given the same number, and this
  // call would erase its entry.
  NoteClosed(handle_);
  ::close(std::exchange(handle_, kNoHandle));
}

std::size_t File::ReadAt(void* data, std::size_t size, std::int64_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    // pread may return fewer bytes than asked for, so the loop goes on until the buffer is full or
    // a read of 0 marks the end of the file. It does not move the position that Write uses.
    ssize_t n = ::pread(handle_, static_cast<char*>(data) + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("pread", errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
  // A write dropped by the power cut returns before the fault seam is asked, so it does not use up
  // a count there.
  if (DropWrite()) return;
  if (InjectWriteFailure()) {
    // A failed write of 101 bytes leaves 50 in the file, the state a disk filling up midway could
    // leave.
    std::size_t half = size / 2;
    if (half > 0 && ::pwrite(handle_, data, half, offset) < 0) ThrowErrno("pwrite", errno);
    ThrowErrno("pwrite", ENOSPC);
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n =
        ::pwrite(handle_, static_cast<const char*>(data) + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("pwrite", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::Write(const void* data, std::size_t size) {
  if (DropWrite()) return;
  if (InjectWriteFailure()) {
    if (size / 2 > 0 && ::write(handle_, data, size / 2) < 0) ThrowErrno("write", errno);
    ThrowErrno("write", ENOSPC);
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(handle_, static_cast<const char*>(data) + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::Truncate(std::int64_t size) {
  if (DropWrite()) return;
  // Unlike a failed write, this leaves the file untouched: the size is as before and the error is
  // EIO.
  if (InjectWriteFailure()) ThrowErrno("ftruncate", EIO);
  int rc;
  do {
    rc = ::ftruncate(handle_, size);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) ThrowErrno("ftruncate", errno);
}

void File::SyncData() {
  if (PowerIsOff()) return;
  if (InjectSyncFailure()) ThrowErrno("fdatasync", EIO);
  // EINVAL comes from what cannot be synced, such as a pipe or a terminal that ReplacementFile
  // writes to directly, and is no failure there.
  if (::fdatasync(handle_) < 0 && errno != EINVAL) ThrowErrno("fdatasync", errno);
  NoteSynced(handle_);
}

void File::StartWriteBack(std::int64_t offset, std::int64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(handle_, offset, size, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(offset), static_cast<void>(size);
#endif
}

std::int64_t File::Size() const {
  struct stat st;
  if (::fstat(handle_, &st) < 0) ThrowErrno("fstat", errno);
  return st.st_size;
}

FileIdentity File::Identity() const {
  struct stat st;
  if (::fstat(handle_, &st) < 0) ThrowErrno("fstat", errno);
  return {st.st_dev, st.st_ino};
}

bool File::IsNamedBy(const std::string& path) const {
  struct stat st;
  if (::fstat(handle_, &st) < 0) ThrowErrno("fstat", errno);
  FileIdentity named;
  // The link count falls to 0 when the last name of an open file is deleted. IdentityOfPath
  // returns false when nothing is at path.
  return st.st_nlink > 0 && IdentityOfPath(path, named) &&
         named == FileIdentity{st.st_dev, st.st_ino};
}

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
  struct stat st;
  // stat follows symbolic links, so a link and the file it leads to have the same identity.
  if (::stat(path.c_str(), &st) < 0) return false;
  identity = {st.st_dev, st.st_ino};
  return true;
}

void SyncFolderOf(const std::string& path) {
  if (PowerIsOff()) return;
  int fd;
  do {
    fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowErrno("open", errno);
  const int rc = InjectSyncFailure() ? (errno = EIO, -1) : ::fsync(fd);
  // Kept before the close, which may change errno.
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder and answer EINVAL, which is let pass.
  if (rc < 0 && error != EINVAL) ThrowErrno("fsync", error);
  NoteFolderSynced(FolderOf(path));
}

std::string ReplacementFile::FollowLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  // Kept because readlink below may overwrite errno.
  const int error = errno;
  // Replacing the link by a plain file would hide where the file belongs (a
  // share that is not mounted, say).
  char target[PATH_MAX];
  const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
  // ENOENT alone leads to the message that names the missing target; a loop of links, for example,
  // is refused with the system's own text. readlink adds no terminating zero, so the message takes
  // its length from size.
  if (error != ENOENT || size < 0) throw ReplaceRefused(error);
  throw ReplaceRefused("\"" + path + "\" is a symbolic link to \"" +
                           std::string(target, static_cast<std::size_t>(size)) +
                           "\", which does not exist",
                       ENOENT);
}

bool ReplacementFile::IsSpecialFile(const std::string& path) {
  struct stat st;
  // A folder is left out here so that CheckTarget refuses it with EISDIR.
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int ReplacementFile::RenameOverTarget() {
  // Both names are in one folder, so the rename stays within a file system and swaps the target in
  // one step: a reader finds either the old file or the new one.
  return ::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno;
}

int WriteRefusal(const std::string& path) {
  struct stat st;
  // A path that stat cannot reach is not refused here; for one that is really out of reach,
  // creating the temporary file reports the error.
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (::access(path.c_str(), W_OK) != 0) return errno;
  // The administrator may write anything; a file nobody may write stays as it is.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return 0;
}

// The owner goes first and the mode second, so that the group bits do not apply to our own group
// for a moment. A mode of 04755 is handed on as 0755. Failures are passed over, as the contents
// matter more than the owner or mode.
void File::TakePermissionsOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  // Only the administrator may give a file away; elsewhere the owner stays ours.
  if (::fchown(handle_, st.st_uid, st.st_gid) != 0 &&
      ::fchown(handle_, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Not even the group is ours to give: the file stays ours.
  }
  // A set-user-ID or set-group-ID bit is never handed on to new contents.
  if (::fchmod(handle_, st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0) {
    // Our own new file takes any mode; nothing to do when the call fails.
  }
}
#endif  // _WIN32

}  // namespace ionlog
