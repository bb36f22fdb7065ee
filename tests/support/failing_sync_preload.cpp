// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a program under test with LD_PRELOAD: fdatasync and fsync of a
// regular file larger than IONLOG_TEST_FAIL_SYNC_BEYOND bytes fail with EIO,
// as a disk that takes no data past a bad spot does. Whenever the program
// syncs, the first sync that covers a byte past the limit fails, whichever
// thread makes it. Without the variable the calls go to the system.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool Fails(int fd) {
  const char* limit = std::getenv("IONLOG_TEST_FAIL_SYNC_BEYOND");
  struct stat st;
  return limit != nullptr && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > std::atoll(limit);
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
