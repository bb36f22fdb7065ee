// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_location.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_system.h"
#include "storage/file_io.h"

namespace ionlog {
namespace {

// Picks the settings path by trying the start folder, then the user's folder, and falls back to
// the relative name when neither is writable.
constexpr char kFileName[] = "INI.ini";

}  // namespace

std::string SettingsFilePath(const std::string& start_folder, const std::string& user_folder) {
  if (IsWritableDirectory(start_folder) || user_folder.empty()) return kFileName;
  const std::string path = user_folder + kFolderSeparator + kFileName;
  std::error_code error;
  // The error code keeps a failure from throwing; the writability check that follows decides
  // instead.
  std::filesystem::create_directories(FileSystemPath(user_folder), error);
  if (!IsWritableDirectory(user_folder)) return kFileName;
  // Copied only while no file exists, so later starts keep the user's own settings.
  if (!PathExists(path)) {
    std::ifstream in(FileSystemPath(start_folder + kFolderSeparator + kFileName), std::ios::binary);
    if (in) {
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      try {
        ReplaceFileWith(path, bytes);
      } catch (const std::exception&) {
        // Without the copy the window starts from the defaults.
      }
    }
  }
  return path;
}

}  // namespace ionlog
