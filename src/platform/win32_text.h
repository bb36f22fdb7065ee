// SPDX-License-Identifier: GPL-3.0-or-later
// Text conversions between Windows' wide (UTF-16) texts and the narrow ones of
// this program. Windows only.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace ionlog {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
// Whether the bytes are valid UTF-8.
bool IsUtf8(std::string_view text);
// Texts of an 8-bit or double-byte code page.
std::wstring WideFromCodePage(unsigned code_page, std::string_view text);
// The 8-bit code page of the system's language, as programs without a UTF-8
// manifest use it (GetACP of this process answers UTF-8 under the manifest).
unsigned SystemAnsiCodePage();

}  // namespace ionlog

#endif  // _WIN32
