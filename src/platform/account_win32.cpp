// SPDX-License-Identifier: GPL-3.0-or-later
// The account and the computer's name from Win32.
#ifdef _WIN32

#include <windows.h>

#include "platform/account.h"
#include "platform/win32_text.h"

namespace ionlog {

// Both names are read into fixed buffers and turned into UTF-8, with a fallback text on failure.
std::string AccountName() {
  wchar_t name[257];
  DWORD size = 257;
  // On success size counts the closing null: a three-letter name gives 4, and 1 means empty.
  if (GetUserNameW(name, &size) && size > 1) return Utf8FromWide(std::wstring_view(name, size - 1));
  return "unknown";
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // Here size leaves the closing null out.
  if (GetComputerNameW(name, &size) && size > 0) return Utf8FromWide(std::wstring_view(name, size));
  return "unknown";
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace ionlog

#endif  // _WIN32
