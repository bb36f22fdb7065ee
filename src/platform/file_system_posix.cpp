// SPDX-License-Identifier: GPL-3.0-or-later
// File-system calls on POSIX, where the narrow encoding is UTF-8.
#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace ionlog {

std::string ToSystemCodePage(std::string_view utf8) { return std::string(utf8); }
std::string FromSystemCodePage(std::string_view narrow) { return std::string(narrow); }

std::size_t CharacterBoundaryWithin(std::string_view narrow, std::size_t max_bytes) {
  if (narrow.size() <= max_bytes) return narrow.size();
  std::size_t cut = max_bytes;
  // A UTF-8 continuation byte (10xxxxxx) belongs to the character before it.
  while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWritableDirectory(const std::string& path) {
  return IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0777); }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace ionlog

#endif  // _WIN32
