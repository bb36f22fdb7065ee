// The one door of the table engine to the file system. Every write and size
// change of a table file passes through File, so a test can make the N-th
// write fail (half written, then ENOSPC) and look at what is left on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ionlog {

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
  enum class Access { kReadOnly, kReadWrite };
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
  bool IsOpen() const { return handle_ != kNoHandle; }
  void Close();

  // Reads up to size bytes at offset; returns the count read (short at the end).
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset) const;
  // Writes all bytes at offset or throws IoError. Counted by the fault seam.
  void WriteAt(const void* data, std::size_t size, std::int64_t offset);
  // Counted by the fault seam like a write.
  void Truncate(std::int64_t size);
  void SyncData();
  std::int64_t Size() const;
  FileIdentity Identity() const;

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

// Fault seam for tests: the n-th counted write from now (1 = the next one)
// writes half of its bytes and fails with ENOSPC; 0 disarms. Process-wide.
void FailNthWrite(std::int64_t n);
// True when the failure armed by the last FailNthWrite has happened.
bool WriteFailureHappened();
// For the File implementations: true when the armed failure hits this write.
bool InjectWriteFailure();

}  // namespace ionlog
