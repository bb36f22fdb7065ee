// SPDX-License-Identifier: GPL-3.0-or-later
// File-system calls on POSIX, where file names are UTF-8 bytes.
#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace ionlog {

// A stored path is copied as it is; the other functions pass the path straight to the system and
// keep no state.
std::string Utf8FromStoredPath(std::string_view stored) { return std::string(stored); }

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWritableDirectory(const std::string& path) {
  // Adding a file needs both write and search rights on the folder.
  return IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0777); }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace ionlog

#endif  // _WIN32
