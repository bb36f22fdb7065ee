// SPDX-License-Identifier: GPL-3.0-or-later
// Regional separators from the user's settings in the Control Panel.
#ifdef _WIN32

#include <windows.h>

#include "platform/regional.h"
#include "platform/win32_text.h"

namespace ionlog {
namespace {

std::string UserLocaleText(LCTYPE type, const char* fallback) {
  wchar_t text[16] = {};
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 16);
  if (length <= 1) return fallback;
  return Utf8FromWide(std::wstring_view(text, static_cast<std::size_t>(length - 1)));
}

}  // namespace

std::string UserDecimalSeparator() { return UserLocaleText(LOCALE_SDECIMAL, "."); }
std::string UserTimeSeparator() { return UserLocaleText(LOCALE_STIME, ":"); }

}  // namespace ionlog

#endif  // _WIN32
