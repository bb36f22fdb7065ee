// SPDX-License-Identifier: GPL-3.0-or-later
// What the file-system layer does alike on every system.
#include "platform/file_system.h"

namespace ionlog {

std::size_t CharacterBoundaryWithin(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t cut = max_bytes;
  // A UTF-8 continuation byte (10xxxxxx) belongs to the character before it.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::filesystem::path FileSystemPath(std::string_view utf8) {
  return std::u8string(utf8.begin(), utf8.end());
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace ionlog
