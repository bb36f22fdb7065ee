// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's users: a password file of "user:hash" lines, the hash a
// standard crypt(3) one (SHA-512 "$6$", SHA-256 "$5$", yescrypt "$y$",
// bcrypt "$2b$"; made by `openssl passwd -6` or `mkpasswd -m sha-512`),
// never a password in clear.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace ionlog {

// A password file that cannot be read or holds a line that is not a user and
// a standard hash; the message says which line.
class PasswordFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WebUsers {
 public:
  // Reads path; blank lines and lines starting with '#' are skipped. Throws
  // PasswordFileError.
  static WebUsers Load(const std::string& path);

  // Whether user is in the file and password hashes to its hash.
  bool Check(const std::string& user, const std::string& password) const;
  // The user and password of an HTTP Basic "Authorization" header, checked.
  bool CheckBasic(const std::string& authorization) const;
  bool empty() const { return hashes_.empty(); }

 private:
  std::map<std::string, std::string> hashes_;
};

}  // namespace ionlog
