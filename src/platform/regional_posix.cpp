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
  if (locale_t user = newlocale(LC_TIME_MASK, "", nullptr)) {
    // The format is like "%H:%M:%S": the first text between two conversions.
    const std::string format = nl_langinfo_l(T_FMT, user);
    const std::size_t first = format.find('%');
    if (first != std::string::npos && first + 2 < format.size() && format[first + 2] != '%') {
      separator = format.substr(first + 2, 1);
    }
    freelocale(user);
  }
  return separator;
}

}  // namespace ionlog

#endif  // _WIN32
