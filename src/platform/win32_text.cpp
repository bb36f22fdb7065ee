// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 to and from UTF-8 and the system's 8-bit code page.
#ifdef _WIN32

#include "platform/win32_text.h"

#include <windows.h>

namespace ionlog {
namespace {

// Converts between wide and narrow text with two calls of the same system function: the first,
// without a buffer, returns the size needed, and the second fills a string of that size. Lengths
// are passed explicitly, so a view needs no terminating null and none is counted in the result.
// ToWide and FromWide do the work; the conversion functions below them only choose the code page.
std::wstring ToWide(UINT code_page, std::string_view text) {
  // A length of 0 is an error to MultiByteToWideChar, so empty text is answered here.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string FromWide(UINT code_page, std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(code_page, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string Utf8FromWide(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::wstring WideFromCodePage(unsigned code_page, std::string_view text) {
  return ToWide(code_page, text);
}

// MB_ERR_INVALID_CHARS makes malformed input fail with 0. Empty text would give 0 as well, so it
// is let through first.
bool IsUtf8(std::string_view text) {
  return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

unsigned SystemAnsiCodePage() {
  DWORD code_page = 0;
  // LOCALE_RETURN_NUMBER writes a binary DWORD instead of digits, but the buffer size still counts
  // in wchar_t: 4 / 2 = 2.
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(wchar_t)) == 0 ||
      code_page == 0) {
    return 1252;  // the code page of Western systems, where a locale has none
  }
  return code_page;
}

}  // namespace ionlog

#endif  // _WIN32
