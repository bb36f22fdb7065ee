// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a program under test with LD_PRELOAD: fdatasync and fsync of a
// data file (*.dbf) larger than IONLOG_TEST_FAIL_SYNC_BEYOND bytes fail with
// EIO, as a disk that takes no data past a bad spot does. Whenever the program
// syncs, the first sync that covers a byte past the limit fails, whichever
// thread makes it. Other files (the journal beside it) sync as usual, so the
// limit counts the data file's bytes alone. Without the variable the calls go
// to the system.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsDataFile(int fd) {
  char name[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), name, sizeof name);
  return length > 0 && std::string_view(name, static_cast<std::size_t>(length)).ends_with(".dbf");
}

bool Fails(int fd) {
  const char* limit = std::getenv("IONLOG_TEST_FAIL_SYNC_BEYOND");
  struct stat st;
  return limit != nullptr && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > std::atoll(limit) && IsDataFile(fd);
}

template <typename Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  static const auto next = Next<int (*)(int)>("fdatasync");
  return next(fd);
}

extern "C" int fsync(int fd) {
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}
