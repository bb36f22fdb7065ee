// SPDX-License-Identifier: GPL-3.0-or-later
// Password checks with libcrypt's crypt_r and OpenSSL's Base64.
#include "web/web_users.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <string_view>

namespace ionlog {
namespace {

// Loads a password file into a map from user to hash and checks logins against that map. Load
// admits only hashes with one of these prefixes, and Check hands the stored hash to crypt_r as the
// setting that selects method and salt. CheckBasic unpacks an HTTP Basic header and ends in Check,
// so both ways in share one comparison.
constexpr std::array<std::string_view, 4> kStandardHashes = {"$6$", "$5$", "$y$", "$2b$"};

bool IsStandardHash(std::string_view hash) {
  for (const std::string_view prefix : kStandardHashes) {
    // The prefix alone is not enough: a "$6$" entry needs at least 12 characters in all, which
    // turns away one cut off just after its prefix.
    if (hash.starts_with(prefix) && hash.size() > prefix.size() + 8) return true;
  }
  return false;
}

}  // namespace

WebUsers WebUsers::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw PasswordFileError("cannot read the password file " + path);
  WebUsers users;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // getline leaves the '\r' of a CRLF file in place; it would become part of the hash, which
    // could then never match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    const std::string where = path + ", line " + std::to_string(number);
    if (colon == 0 || colon == std::string::npos) {
      throw PasswordFileError(where + ": not USER:HASH");
    }
    const std::string hash = line.substr(colon + 1);
    if (!IsStandardHash(hash)) {
      throw PasswordFileError(where + ": not a standard password hash (make one with "
                              "`openssl passwd -6`)");
    }
    // A user listed twice keeps the hash of the later line.
    users.hashes_[line.substr(0, colon)] = hash;
  }
  return users;
}

bool WebUsers::Check(const std::string& user, const std::string& password) const {
  const auto found = hashes_.find(user);
  if (found == hashes_.end()) return false;
  // crypt_data is large, so it goes on the heap; make_unique also zeroes it, as crypt_r needs
  // before its first use.
  auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(password.c_str(), found->second.c_str(), data.get());
  // crypt_r reports failure either as null or as a string starting with '*', depending on the
  // library.
  if (hashed == nullptr || hashed[0] == '*') return false;
  const std::string_view computed(hashed);
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be equal
  // first; its time does not depend on where they differ.
  return computed.size() == found->second.size() &&
         CRYPTO_memcmp(computed.data(), found->second.data(), computed.size()) == 0;
}

bool WebUsers::CheckBasic(const std::string& authorization) const {
  constexpr std::string_view kBasic = "Basic ";
  if (!authorization.starts_with(kBasic) || authorization.size() > 4096) return false;
  const std::string encoded = authorization.substr(kBasic.size());
  if (encoded.empty() || encoded.size() % 4 != 0) return false;
  // Base64 turns each four characters into three bytes, so this is exactly the room
  // EVP_DecodeBlock fills.
  std::string decoded(encoded.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()));
  if (length < 0) return false;
  // EVP_DecodeBlock counts the padding as bytes.
  std::size_t size = static_cast<std::size_t>(length);
  // "YTpiYw==" decodes to 6 bytes, and its two '=' bring size down to 4, leaving "a:bc".
  for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '=' && size > 0; --i) --size;
  decoded.resize(size);
  // Only the first colon separates, so a password may itself contain colons.
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  return Check(decoded.substr(0, colon), decoded.substr(colon + 1));
}

}  // namespace ionlog
