// SPDX-License-Identifier: GPL-3.0-or-later
// The account and the host name from the password database and uname.
#ifndef _WIN32

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

#include "platform/account.h"

namespace ionlog {

std::string AccountName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name) {
    return found->pw_name;
  }
  return "unknown";
}

std::string HostName() {
  utsname names{};
  if (::uname(&names) == 0 && names.nodename[0] != '\0') return names.nodename;
  return "unknown";
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace ionlog

#endif  // _WIN32
