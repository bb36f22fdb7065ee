#include "export/xml_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
  // Well-formed text is copied in runs; only what must change interrupts a run.
  std::size_t run = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (kPlain[byte]) {
      ++pos;
      continue;
    }
    const int length = byte < 0x80 ? 1 : MultiByteSequence(text, pos);
    if (length > 1) {
      const std::string_view sequence = text.substr(pos, static_cast<std::size_t>(length));
      if (sequence != "\xEF\xBF\xBE" && sequence != "\xEF\xBF\xBF") {  // U+FFFE, U+FFFF
        pos += static_cast<std::size_t>(length);
        continue;
      }
    }
    out.append(text, run, pos - run);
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
    run = pos;
  }
  out.append(text, run, pos - run);
}

}  // namespace ionlog
