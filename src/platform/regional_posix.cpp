// SPDX-License-Identifier: GPL-3.0-or-later
// Regional separators from the C++ and C locales the environment names.
#ifndef _WIN32

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <locale>
#include <stdexcept>

#include "platform/regional.h"

namespace ionlog {

std::string UserDecimalSeparator() {
  try {
    const std::locale user("");
    return std::string(1, std::use_facet<std::numpunct<char>>(user).decimal_point());
  } catch (const std::runtime_error&) {
    return ".";  // the environment names a locale this system lacks
  }
}

std::string UserTimeSeparator() {
  std::string separator = ":";
  if (const locale_t user = newlocale(LC_TIME_MASK, "", nullptr)) {
    // The first character of the locale's time format ("%H:%M:%S") that is
    // no conversion, as the window takes it from its time format.
    const std::string format = nl_langinfo_l(T_FMT, user);
    freelocale(user);
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] == '%') {
        ++i;
        while (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
      } else if (!std::isalnum(static_cast<unsigned char>(format[i])) && format[i] != ' ') {
        separator = std::string(1, format[i]);
        break;
      }
    }
  }
  return separator;
}

}  // namespace ionlog

#endif  // _WIN32
