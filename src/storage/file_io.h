// SPDX-License-Identifier: GPL-3.0-or-later
// The one door of the table engine and the exports to the file system. Every
// write, size change and sync passes through File, so a test can make the N-th
// write fail (half written, then ENOSPC) or a sync fail, and look at what is
// left on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ionlog {

class RemovedOnInterrupt;  // platform/removed_on_interrupt.h

// A failed file-system call; code() is the errno value.
class IoError : public std::runtime_error {
 public:
  IoError(const std::string& what, int code);
  int code() const { return code_; }

 private:
  int code_;
};

// Device and inode (volume serial and file index on Windows): tells whether
// two paths name the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An open file, closed by the destructor. POSIX descriptors in file_io.cpp,
// Win32 handles in file_io_win32.cpp.
class File {
 public:
  enum class Access { kReadOnly, kWriteOnly, kReadWrite };
  enum class Creation { kOpenExisting, kCreateNew };  // kCreateNew fails with EEXIST

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens path (narrow encoding); returns 0 or the errno value. Child
  // processes do not inherit it.
  int Open(const std::string& path, Access access, Creation creation);
  // Takes the exclusive advisory lock of this open file without waiting;
  // false when another open file holds it (in this or another process).
  bool TryLockExclusive();
  // True when another open file holds the exclusive lock; takes none itself.
  bool LockedByAnother() const;
  bool IsOpen() const { return handle_ != kNoHandle; }
  void Close();

  // Reads up to size bytes at offset; returns the count read (short at the end).
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset) const;
  // Writes all bytes at offset or throws IoError. Counted by the fault seam.
  void WriteAt(const void* data, std::size_t size, std::int64_t offset);
  // Writes all bytes at the current position (a pipe or a terminal has no
  // other) or throws IoError. Counted by the fault seam.
  void Write(const void* data, std::size_t size);
  // Counted by the fault seam like a write.
  void Truncate(std::int64_t size);
  // Fails with EIO when the fault seam says so.
  void SyncData();
  // Asks the system to start writing these bytes to the disk now, without
  // waiting, so that a later SyncData has less left to wait for. A hint only:
  // nothing where the system has no such call (Windows).
  void StartWriteBack(std::int64_t offset, std::int64_t size);
  std::int64_t Size() const;
  FileIdentity Identity() const;
  // True while path names this file: the same device and inode, and the file
  // still has a name (it was not deleted, nor its folder).
  bool IsNamedBy(const std::string& path) const;
  // Gives this file the permission bits (never the set-user-ID and
  // set-group-ID ones) and, where the system lets us, the owner of the file at
  // path; nothing where the system has no such bits (Windows).
  void TakePermissionsOf(const std::string& path);

 private:
#ifdef _WIN32
  using Handle = void*;
  inline static const Handle kNoHandle = reinterpret_cast<Handle>(-1);  // INVALID_HANDLE_VALUE
#else
  using Handle = int;
  static constexpr Handle kNoHandle = -1;
#endif
  Handle handle_ = kNoHandle;
};

// Identity of the file at path, if there is one.
bool IdentityOfPath(const std::string& path, FileIdentity& identity);

// Syncs the folder that holds path, so that a file created or renamed there
// keeps its name after a power cut. Throws IoError.
void SyncFolderOf(const std::string& path);

// Why the existing file at path may not be replaced by this user: 0 (also when
// there is no file), EISDIR for a folder, EACCES for a read-only file (even for
// an administrator) or one this user may not write, or another errno value.
int WriteRefusal(const std::string& path);

// A replacement refused before anything was written to the target, or its
// rename refused. what() is the reason alone, as the system words it.
class ReplaceRefused : public IoError {
 public:
  using IoError::IoError;
  explicit ReplaceRefused(int code);  // the system's text for code
};

// The reason given for a target that another program holds open for writing.
inline constexpr char kHeldByWriterReason[] = "in use: another program is writing to it";

// Where a ReplacementFile for target is written until it is complete: a hidden
// file beside it that names the target and what it is,
// ".<name>.ionlog-unfinished", within 255 bytes whatever the name's length (a
// long name is cut at a character and followed by a hash of the whole name).
std::string TemporaryPathFor(const std::string& target);

// A file that replaces the one at path only once it is complete: it is written
// under TemporaryPathFor(path) and renamed over path by Commit, so a failure
// leaves the earlier file as it was. A symbolic link at path is followed: the
// file it names is replaced, keeping its mode and, where the system lets us,
// its owner, never its set-user-ID and set-group-ID bits; a link whose target
// is missing is refused. What is not a regular file (a terminal, a pipe, a
// device) is written to directly. The temporary file is removed when this object goes
// without Commit, and also when the program is ended by Ctrl+C, SIGTERM or
// SIGHUP meanwhile.
class ReplacementFile {
 public:
  ReplacementFile();
  ~ReplacementFile();  // removes the temporary file unless committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Checks the target and creates the temporary file. Throws ReplaceRefused,
  // having written nothing, for a target that another program holds for
  // writing (its write lock), that WriteRefusal refuses, or whose temporary
  // file another export is writing, or a symbolic link to a missing file; a
  // temporary file of the target left by an export that ended without
  // cleaning up is removed first.
  void Open(const std::string& path);
  // True while a file at the target is as it was: from Open (also when it
  // refused) until Commit renames over it.
  bool KeepsAFile() const { return keeps_a_file_; }
  // Appends bytes; throws IoError. Counted by the fault seam.
  void Write(std::string_view bytes);
  // Syncs the file, checks the target again, gives the file the target's mode
  // and owner, renames it over the target and syncs the folder. A refused check
  // or rename throws ReplaceRefused, a failed sync IoError.
  void Commit();

 private:
  // Throws ReplaceRefused when the target may not be replaced now.
  void CheckTarget() const;
  void OpenTemporary();
  // Per system: the file a symbolic link at path leads to (path itself when it
  // is none); whether path is a device, a pipe or the like, written directly.
  static std::string FollowLink(const std::string& path);
  static bool IsSpecialFile(const std::string& path);
  // Per system: renames the open temporary file over target; 0 or the errno value.
  int RenameOverTarget();

  File file_;
  std::string target_;
  std::string temporary_;  // empty when the target is written directly
  std::int64_t written_ = 0;
  std::int64_t written_back_ = 0;  // bytes whose write-back was started
  bool keeps_a_file_ = false;
  std::unique_ptr<RemovedOnInterrupt> guard_;
};

// Replaces the file at path with bytes through a ReplacementFile: written
// aside, synced, renamed over it, its folder synced. Throws ReplaceRefused or
// IoError, the file at path as it was.
void ReplaceFileWith(const std::string& path, std::string_view bytes);

// The sentence added to a failed replacement's message when the file at path
// was left as it was.
std::string KeptSentence(const std::string& path);

// Fault seam for tests: the n-th counted write from now (1 = the next one)
// made by the calling thread writes half of its bytes and fails with ENOSPC;
// 0 disarms. Writes of other threads (the background sync) are not counted.
void FailNthWrite(std::int64_t n);
// True when the failure armed by the last FailNthWrite has happened.
bool WriteFailureHappened();
// The same for syncs, on any thread: the n-th sync from now fails with EIO;
// 0 disarms.
void FailNthSync(std::int64_t n);
bool SyncFailureHappened();
// For the File implementations: true when the armed failure hits this call.
bool InjectWriteFailure();
bool InjectSyncFailure();

// Power-loss seam for tests, as SQLite's crash tests have it (POSIX files).
// RecordForPowerLoss starts keeping, for every file opened from then on, what
// a power cut would leave of it: its bytes as of its last sync (a file that
// existed before, as it was), its name once its folder was synced (a rename
// too). CutPowerAfterNthWrite(n): after the n-th counted write from now, of
// any thread, the machine is off: every later write, size change, rename and
// sync is dropped without an error, as nobody would be there to see one.
// RestoreAfterPowerCut puts every recorded file as the disk would hold it
// after the restart and ends the recording: its synced bytes, and with
// size_kept the size it had reached, zeros past the synced bytes (the file
// system wrote the new size, not the data); a name never synced is gone.
void RecordForPowerLoss();
void CutPowerAfterNthWrite(std::int64_t n);
bool PowerCutHappened();
void RestoreAfterPowerCut(bool size_kept);
// For the File implementations: DropWrite counts a write and is true when it
// is to be dropped; PowerIsOff is true when a sync or rename is to be dropped.
bool DropWrite();
bool PowerIsOff();
void NoteOpened(const std::string& path, std::intptr_t handle, bool created);
void NoteClosed(std::intptr_t handle);
void NoteSynced(std::intptr_t handle);
void NoteFolderSynced(const std::string& folder);
void NoteRenamed(const std::string& from, const std::string& to);

}  // namespace ionlog
