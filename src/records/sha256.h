// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 (OpenSSL's libcrypto) for the lab records: a record's bytes, a
// journal line, a list of record digests.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace ionlog {

using Digest = std::array<unsigned char, 32>;

// A digest computed over parts given one after another.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(std::string_view bytes);
  // The digest of everything given since construction or the last Final.
  Digest Final();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

Digest Sha256Of(std::string_view bytes);
// 64 lower-case hexadecimal digits; and back (false for anything else).
std::string HexOf(const Digest& digest);
bool DigestFromHex(std::string_view hex, Digest& digest);
// 43 characters of base64 (RFC 4648, without the padding "="); and back.
std::string Base64Of(const Digest& digest);
bool DigestFromBase64(std::string_view text, Digest& digest);
// Either of the two.
bool DigestFromText(std::string_view text, Digest& digest);

}  // namespace ionlog
