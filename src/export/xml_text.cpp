// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/xml_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ionlog {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Bytes that go out unchanged without looking further: printable ASCII other
// than the three markup characters, and TAB.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[b] = true;
  plain['\t'] = true;
  plain['&'] = plain['<'] = plain['>'] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence of two to four bytes at text[pos],
// or, when it is ill-formed, the negative length of its maximal subpart (at
// least one byte), following the Unicode "substitution of maximal subparts".
int MultiByteSequence(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    return -1;  // a stray continuation byte, C0, C1 or F5..FF
  }
  for (int i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return -i;
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const bool ok = i == 1 ? InRange(byte, second_low, second_high) : InRange(byte, 0x80, 0xBF);
    if (!ok) return -i;
  }
  return length;
}

// True when text holds eight bytes from pos on and none of them needs a look:
// each is printable ASCII other than the three markup characters (TAB is left
// to the byte-wise path).
bool EightPlainBytesAt(std::string_view text, std::size_t pos) {
  if (pos + 8 > text.size()) return false;
  std::uint64_t word;
  std::memcpy(&word, text.data() + pos, 8);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // Whether some byte of x is below n (n <= 0x80, no byte of x above 0x7F).
  auto has_below = [](std::uint64_t x, std::uint64_t n) {
    return (x - kOnes * n) & ~x & kHighBits;
  };
  auto has_byte = [&](unsigned char c) { return has_below(word ^ (kOnes * c), 1); };
  if (word & kHighBits) return false;
  return !(has_below(word, 0x20) | has_byte('&') | has_byte('<') | has_byte('>'));
}

// The end of the run of bytes from pos on that go out unchanged.
std::size_t PlainRunEnd(std::string_view text, std::size_t pos) {
  while (EightPlainBytesAt(text, pos)) pos += 8;  // a long ASCII text
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (!kPlain[byte]) return pos;
      ++pos;
    } else if (InRange(byte, 0xC2, 0xDF) && pos + 1 < text.size() &&
               InRange(static_cast<unsigned char>(text[pos + 1]), 0x80, 0xBF)) {
      pos += 2;  // Cyrillic and the like
    } else {
      const int length = MultiByteSequence(text, pos);
      if (length < 2) return pos;
      const std::string_view sequence = text.substr(pos, static_cast<std::size_t>(length));
      if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") return pos;  // U+FFFE, U+FFFF
      pos += static_cast<std::size_t>(length);
    }
  }
  return pos;
}

// AppendXmlText's work; with escape false the markup characters, LF and CR are
// copied as they are.
void AppendXml(std::string& out, std::string_view text, bool escape) {
  std::size_t pos = 0;
  while (true) {
    // Well-formed text is copied in runs; only what must change interrupts a run.
    const std::size_t run = pos;
    pos = PlainRunEnd(text, pos);
    out.append(text.data() + run, pos - run);
    if (pos == text.size()) return;
    const auto byte = static_cast<unsigned char>(text[pos]);
    const int length = byte < 0x80 ? 1 : MultiByteSequence(text, pos);
    const bool markup = byte == '&' || byte == '<' || byte == '>' || byte == '\n' || byte == '\r';
    if (markup && !escape) {
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    switch (length > 1 ? 0 : byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:  // other C0 controls, noncharacters, bad bytes
        out += kReplacement;
        break;
    }
    pos += static_cast<std::size_t>(length < 0 ? -length : length);
  }
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) { AppendXml(out, text, true); }

void AppendXmlCharacters(std::string& out, std::string_view text) { AppendXml(out, text, false); }

}  // namespace ionlog
