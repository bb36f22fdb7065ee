// SPDX-License-Identifier: GPL-3.0-or-later
// The wide command line, and UTF-8 for the console's output.
#ifdef _WIN32

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "platform/console.h"
#include "platform/win32_text.h"

namespace ionlog {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace ionlog

#endif  // _WIN32
