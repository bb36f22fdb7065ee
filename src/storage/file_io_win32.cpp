// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's file access on Windows: positioned ReadFile/WriteFile, the
// write lock by LockFileEx, FlushFileBuffers for the periodic sync. Paths are
// UTF-8 and reach CreateFileW as UTF-16.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/win32_text.h"
#include "storage/file_io.h"

namespace ionlog {
namespace {

// Windows locks are mandatory: a lock on the data would stop every other
// reader too. The write lock covers one byte far beyond any data file instead.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The errno value that the engine knows for a Win32 error code.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

[[noreturn]] void Throw(const char* call, int code) {
  throw IoError(std::string(call) + ": " + std::strerror(code), code);
}

[[noreturn]] void ThrowLastError(const char* call) { Throw(call, ErrnoOf(GetLastError())); }

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

// Writes all of size bytes at offset; false with GetLastError() set on failure.
bool WriteAll(HANDLE file, const void* data, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size - done, std::numeric_limits<DWORD>::max()));
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD written = 0;
    if (!WriteFile(file, static_cast<const char*>(data) + done, chunk, &written, &at)) return false;
    done += written;
  }
  return true;
}

FileIdentity IdentityOf(HANDLE file, bool& ok) {
  BY_HANDLE_FILE_INFORMATION info;
  ok = GetFileInformationByHandle(file, &info) != 0;
  if (!ok) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

int File::Open(const std::string& path, Access access, Creation creation) {
  Close();
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return creation == Creation::kCreateNew ? EEXIST : EISDIR;
  }
  const DWORD rights = access == Access::kReadOnly    ? GENERIC_READ
                       : access == Access::kWriteOnly ? GENERIC_WRITE
                                                      : GENERIC_READ | GENERIC_WRITE;
  // Others may read, write and rename as on POSIX; the write lock keeps writers apart.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE file = CreateFileW(wide.c_str(), rights, share, nullptr,
                                  creation == Creation::kCreateNew ? CREATE_NEW : OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
  handle_ = file;
  return 0;
}

bool File::TryLockExclusive() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
         0;
}

bool File::LockedByAnother() const {
  // A shared lock is refused only while someone holds the exclusive one; the
  // shared lock taken to ask is dropped at once, so no writer is kept out.
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  UnlockFileEx(handle_, 0, 1, 0, &at);
  return false;
}

void File::Close() {
  if (handle_ != kNoHandle) CloseHandle(std::exchange(handle_, kNoHandle));
}

std::size_t File::ReadAt(void* data, std::size_t size, std::int64_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size - done, std::numeric_limits<DWORD>::max()));
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD read = 0;
    if (!ReadFile(handle_, static_cast<char*>(data) + done, chunk, &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      ThrowLastError("ReadFile");
    }
    if (read == 0) break;
    done += read;
  }
  return done;
}

void File::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
  if (InjectWriteFailure()) {
    if (!WriteAll(handle_, data, size / 2, offset)) ThrowLastError("WriteFile");
    Throw("WriteFile", ENOSPC);
  }
  if (!WriteAll(handle_, data, size, offset)) ThrowLastError("WriteFile");
}

void File::Write(const void* data, std::size_t size) {
  auto write_all = [&](std::size_t count) {
    for (std::size_t done = 0; done < count;) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(
          std::min<std::size_t>(count - done, std::numeric_limits<DWORD>::max()));
      if (!WriteFile(handle_, static_cast<const char*>(data) + done, chunk, &written, nullptr)) {
        ThrowLastError("WriteFile");
      }
      done += written;
    }
  };
  if (InjectWriteFailure()) {
    write_all(size / 2);
    Throw("WriteFile", ENOSPC);
  }
  write_all(size);
}

void File::Truncate(std::int64_t size) {
  if (InjectWriteFailure()) Throw("SetFileInformationByHandle", EIO);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) {
    ThrowLastError("SetFileInformationByHandle");
  }
}

void File::SyncData() {
  if (InjectSyncFailure()) Throw("FlushFileBuffers", EIO);
  // A handle opened for reading has nothing to flush and is refused.
  if (!FlushFileBuffers(handle_) && GetLastError() != ERROR_ACCESS_DENIED) {
    ThrowLastError("FlushFileBuffers");
  }
}

// Windows writes a file's cache back on its own; FlushFileBuffers waits for the rest.
void File::StartWriteBack(std::int64_t, std::int64_t) {}

std::int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) ThrowLastError("GetFileSizeEx");
  return size.QuadPart;
}

FileIdentity File::Identity() const {
  bool ok = false;
  const FileIdentity identity = IdentityOf(handle_, ok);
  if (!ok) ThrowLastError("GetFileInformationByHandle");
  return identity;
}

bool File::IsNamedBy(const std::string& path) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_, &info)) ThrowLastError("GetFileInformationByHandle");
  FileIdentity named;
  return info.nNumberOfLinks > 0 && IdentityOfPath(path, named) && named == Identity();
}

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  identity = IdentityOf(file, ok);
  CloseHandle(file);
  return ok;
}

// Folders have no sync of their own on Windows; the rename is written through.
void SyncFolderOf(const std::string&) {
  if (InjectSyncFailure()) Throw("FlushFileBuffers", EIO);
}

std::string ReplacementFile::FollowLink(const std::string& path) { return path; }

bool ReplacementFile::IsSpecialFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE);
}

int ReplacementFile::RenameOverTarget() {
  // A file is renamed here only once closed; its lock goes with the handle.
  file_.Close();
  if (MoveFileExW(WideFromUtf8(temporary_).c_str(),
                  WideFromUtf8(target_).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return ErrnoOf(GetLastError());
}

int WriteRefusal(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  return 0;
}

// The replacement inherits its folder's access rights; a read-only target is
// refused before, so there is nothing to carry over.
void File::TakePermissionsOf(const std::string&) {}

}  // namespace ionlog

#endif  // _WIN32
