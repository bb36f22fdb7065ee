// SPDX-License-Identifier: GPL-3.0-or-later
// File-system calls on Windows: narrow paths are in the system's code page and
// reach the wide (UTF-16) calls converted from it.
#ifdef _WIN32

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "platform/file_system.h"
#include "platform/win32_text.h"

namespace ionlog {

std::string ToSystemCodePage(std::string_view utf8) {
  return SystemCodePageFromWide(WideFromUtf8(utf8));
}

std::string FromSystemCodePage(std::string_view narrow) {
  return Utf8FromWide(WideFromSystemCodePage(narrow));
}

std::size_t CharacterBoundaryWithin(std::string_view narrow, std::size_t max_bytes) {
  std::size_t cut = 0;
  while (cut < narrow.size()) {
    const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(narrow[cut])) ? 2 : 1;
    if (cut + step > max_bytes) break;
    cut += step;
  }
  return std::min(cut, narrow.size());
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(WideFromSystemCodePage(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromSystemCodePage(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsWritableDirectory(const std::string& path) {
  if (!IsDirectory(path)) return false;
  // Access rights are only known by trying: a file that vanishes when closed.
  std::wstring probe = WideFromSystemCodePage(path);
  if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  probe += L"ionlog-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

void MakeDirectory(const std::string& path) {
  CreateDirectoryW(WideFromSystemCodePage(path).c_str(), nullptr);
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(WideFromSystemCodePage(path).c_str()) != 0;
}

std::string DocumentsFolder() {
  PWSTR folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder) == S_OK) {
    path = SystemCodePageFromWide(folder);
  }
  CoTaskMemFree(folder);
  return path;
}

}  // namespace ionlog

#endif  // _WIN32
