// The fault seam, and the engine's file access on POSIX (Win32: file_io_win32.cpp).
#include "storage/file_io.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ionlog {
namespace {

std::atomic<std::int64_t> writes_until_failure{0};
std::atomic<bool> failure_happened{false};

}  // namespace

bool InjectWriteFailure() {
  std::int64_t left = writes_until_failure.load();
  while (left > 0) {
    if (writes_until_failure.compare_exchange_weak(left, left - 1)) {
      if (left == 1) {
        failure_happened = true;
        return true;
      }
      return false;
    }
  }
  return false;
}

IoError::IoError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}

void FailNthWrite(std::int64_t n) {
  failure_happened = false;
  writes_until_failure = n;
}

bool WriteFailureHappened() { return failure_happened; }

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

#ifndef _WIN32
namespace {

[[noreturn]] void ThrowErrno(const char* call, int code) {
  throw IoError(std::string(call) + ": " + std::strerror(code), code);
}

}  // namespace

int File::Open(const std::string& path, Access access, Creation creation) {
  Close();
  int flags = O_CLOEXEC | (access == Access::kReadOnly ? O_RDONLY : O_RDWR);
  if (creation == Creation::kCreateNew) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  handle_ = fd;
  struct stat st;
  if (::fstat(handle_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    return EISDIR;
  }
  return 0;
}

bool File::TryLockExclusive() {
  int rc;
  do {
    rc = ::flock(handle_, LOCK_EX | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

void File::Close() {
  if (handle_ != kNoHandle) ::close(std::exchange(handle_, kNoHandle));
}

std::size_t File::ReadAt(void* data, std::size_t size, std::int64_t offset) const {
  std::size_t done = 0;
  while (done < size) {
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
  if (InjectWriteFailure()) {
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

void File::Truncate(std::int64_t size) {
  if (InjectWriteFailure()) ThrowErrno("ftruncate", EIO);
  int rc;
  do {
    rc = ::ftruncate(handle_, size);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) ThrowErrno("ftruncate", errno);
}

void File::SyncData() {
  if (::fdatasync(handle_) < 0 && errno != EINVAL) ThrowErrno("fdatasync", errno);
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

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) < 0) return false;
  identity = {st.st_dev, st.st_ino};
  return true;
}
#endif  // _WIN32

}  // namespace ionlog
