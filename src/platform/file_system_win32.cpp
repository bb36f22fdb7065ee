// SPDX-License-Identifier: GPL-3.0-or-later
// File-system calls on Windows: UTF-8 paths reach the wide (UTF-16) calls.
#ifdef _WIN32

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/file_system.h"
#include "platform/win32_text.h"

namespace ionlog {

// Paths are widened from UTF-8 just before each Win32 call, and folders the system names are
// turned back into UTF-8. A stored path that is already valid UTF-8 is kept, and any other is read
// in the system's code page. Nothing is remembered between calls.
std::string Utf8FromStoredPath(std::string_view stored) {
  if (IsUtf8(stored)) return std::string(stored);
  return Utf8FromWide(WideFromCodePage(SystemAnsiCodePage(), stored));
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  // The first test is needed: INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone
  // would pass for a missing path.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsWritableDirectory(const std::string& path) {
  if (!IsDirectory(path)) return false;
  // Access rights are only known by trying: a file that vanishes when closed.
  std::wstring probe = WideFromUtf8(path);
  if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  probe += L"ionlog-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  // CREATE_NEW fails when the name is taken, so an existing file is never overwritten or deleted
  // on close.
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

void MakeDirectory(const std::string& path) {
  CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr);
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(WideFromUtf8(path).c_str()) != 0;
}

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(id, 0, nullptr, &folder) == S_OK) path = Utf8FromWide(folder);
  // Needed after a failure too; a null pointer is accepted.
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

std::string DocumentsFolder() { return KnownFolder(FOLDERID_Documents); }

std::string UserSettingsFolder() {
  const std::string roaming = KnownFolder(FOLDERID_RoamingAppData);
  // An empty folder stays empty, since appending would give "\ionlog" at the root of the current
  // drive.
  return roaming.empty() ? roaming : roaming + "\\ionlog";
}

}  // namespace ionlog

#endif  // _WIN32
