// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system calls of the data files. Paths here are UTF-8 text on every
// system; Windows gets them as UTF-16 for its wide calls, so any name works
// whatever the system's 8-bit code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ionlog {

#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
inline constexpr std::string_view kFolderSeparators = "/\\";  // what ends a folder in a path
#else
inline constexpr char kFolderSeparator = '/';
inline constexpr std::string_view kFolderSeparators = "/";
#endif

// A path as the settings hold it, in UTF-8. Earlier versions stored it on
// Windows in the system's 8-bit code page (Windows-1251 on a Russian system):
// a text that is not valid UTF-8 is read in that code page. Unchanged elsewhere.
std::string Utf8FromStoredPath(std::string_view stored);

// The longest prefix of the UTF-8 text within max_bytes that ends between
// characters, in bytes.
std::size_t CharacterBoundaryWithin(std::string_view text, std::size_t max_bytes);

// A UTF-8 path as std::filesystem takes it, and back: on Windows it reads a
// std::string in the C library's code page, not as UTF-8.
std::filesystem::path FileSystemPath(std::string_view utf8);
std::string Utf8Path(const std::filesystem::path& path);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// A folder this process may create files in.
bool IsWritableDirectory(const std::string& path);
// Creates one folder; a failure (it exists, no right) shows up at the next use.
void MakeDirectory(const std::string& path);
// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);
// The user's documents folder (not created here): the shell's known
// folder on Windows; elsewhere XDG_DOCUMENTS_DIR of the desktop's
// user-dirs.dirs, as Qt reads it, or ~/Documents.
std::string DocumentsFolder();
// The user's own folder for ionlog's settings (not created here):
// %APPDATA%\ionlog on Windows, $XDG_CONFIG_HOME/ionlog or ~/.config/ionlog
// elsewhere; empty when the system names none.
std::string UserSettingsFolder();

}  // namespace ionlog
