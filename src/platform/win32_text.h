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
// Narrow texts in the system's code page (CP_ACP), as file names travel here.
std::wstring WideFromSystemCodePage(std::string_view narrow);
std::string SystemCodePageFromWide(std::wstring_view wide);

}  // namespace ionlog

#endif  // _WIN32
