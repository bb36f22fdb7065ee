// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 through OpenSSL's EVP interface. The algorithm is fetched once and
// each thread keeps one context for the one-shot digests: a journal or a check
// hashes millions of short lines, and an implicit fetch and a new context per
// digest cost more than the hashing of them.
#include "records/sha256.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace ionlog {

namespace {

// Fetched for the life of the process.
const EVP_MD* Algorithm() {
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!algorithm) throw std::runtime_error("SHA-256 is not available");
  return algorithm;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (!context_->context || EVP_DigestInit_ex(context_->context, Algorithm(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  EVP_DigestUpdate(context_->context, bytes.data(), bytes.size());
}

Digest Sha256::Final() {
  Digest digest{};
  EVP_DigestFinal_ex(context_->context, digest.data(), nullptr);
  EVP_DigestInit_ex(context_->context, Algorithm(), nullptr);
  return digest;
}

Digest Sha256Of(std::string_view bytes) {
  thread_local Sha256 digest;
  digest.Update(bytes);
  return digest.Final();
}

std::string HexOf(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return hex;
}

bool DigestFromHex(std::string_view hex, Digest& digest) {
  if (hex.size() != 64) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = value(hex[2 * i]);
    const int low = value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

std::string Base64Of(const Digest& digest) {
  unsigned char text[45];
  EVP_EncodeBlock(text, digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(text), 43);
}

bool DigestFromBase64(std::string_view text, Digest& digest) {
  if (text.size() != 43 || text.find('=') != std::string_view::npos) return false;
  unsigned char padded[44];
  std::memcpy(padded, text.data(), 43);
  padded[43] = '=';
  unsigned char bytes[33];
  // Decodes the padded block to 33 bytes, the last of them the padding's zero.
  if (EVP_DecodeBlock(bytes, padded, 44) != 33) return false;
  std::memcpy(digest.data(), bytes, digest.size());
  return true;
}

bool DigestFromText(std::string_view text, Digest& digest) {
  return text.size() == 64 ? DigestFromHex(text, digest) : DigestFromBase64(text, digest);
}

}  // namespace ionlog
