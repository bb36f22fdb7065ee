// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary folders and whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace ionlog::test {

// A fresh folder under the system's temporary folder, removed with its contents
// (folders a test made read-only included).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + kFolderSeparator + name; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// The file's size in bytes, -1 when there is no such file.
std::int64_t FileSize(const std::string& path);
bool Exists(const std::string& path);

}  // namespace ionlog::test
