// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system calls of the data files and the system's narrow code page.
// Paths here are "narrow": in the system's 8-bit code page on Windows (what the
// settings value DB holds), UTF-8 elsewhere.
#pragma once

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

// A UTF-8 text in the system's narrow code page, and back. Identity where the
// system's narrow encoding is UTF-8. A character the code page lacks becomes "?".
std::string ToSystemCodePage(std::string_view utf8);
std::string FromSystemCodePage(std::string_view narrow);

// The longest prefix of narrow within max_bytes that ends between characters
// (UTF-8 on POSIX, the system's code page on Windows), in bytes.
std::size_t CharacterBoundaryWithin(std::string_view narrow, std::size_t max_bytes);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// A folder this process may create files in.
bool IsWritableDirectory(const std::string& path);
// Creates one folder; a failure (it exists, no right) shows up at the next use.
void MakeDirectory(const std::string& path);
// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);
// The user's documents folder (narrow; not created here): the shell's known
// folder on Windows; elsewhere XDG_DOCUMENTS_DIR of the desktop's
// user-dirs.dirs, as Qt reads it, or ~/Documents.
std::string DocumentsFolder();

}  // namespace ionlog
