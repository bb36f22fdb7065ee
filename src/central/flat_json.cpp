// SPDX-License-Identifier: GPL-3.0-or-later
// Writing and strictly reading flat JSON objects.
#include "central/flat_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ionlog {
namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at text[at], 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Quoted and escaped; bytes that are not UTF-8 become U+FFFD.
void AppendEscaped(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // A text cut at a field's width in bytes may end inside a character.
      const std::size_t length = Utf8Length(text, at);
      if (length == 0) {
        out += "\ufffd";
      } else {
        out.append(text.substr(at, length));
        at += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  JsonObject Object() {
    JsonObject object;
    Expect('{');
    if (!Take('}')) {
      do {
        std::string key = String();
        Expect(':');
        JsonValue value = Value();
        if (!object.emplace(std::move(key), std::move(value)).second) Fail("a key is repeated");
      } while (Take(','));
      Expect('}');
    }
    SkipBlanks();
    if (at_ != text_.size()) Fail("text after the object");
    return object;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw JsonError(why + " (at byte " + std::to_string(at_) + ")");
  }
  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  bool TakeWord(std::string_view word) {
    if (text_.substr(at_).starts_with(word)) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  JsonValue Value() {
    SkipBlanks();
    if (at_ >= text_.size()) Fail("a value is missing");
    const char c = text_[at_];
    if (c == '"') return String();
    if (TakeWord("true")) return true;
    if (TakeWord("false")) return false;
    if (TakeWord("null")) return nullptr;
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    if (c == '{' || c == '[') Fail("nested values are not taken");
    Fail("not a JSON value");
  }

  double Number() {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (text_[at_] == '-') ++at_;
    const std::size_t integer_start = at_;
    if (digits() == 0) Fail("a number without digits");
    if (text_[integer_start] == '0' && at_ - integer_start > 1) Fail("a number with a leading 0");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) Fail("a number without digits after '.'");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) Fail("a number without an exponent");
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc() || end != text_.data() + at_ || !std::isfinite(value)) {
      Fail("a number out of range");
    }
    return value;
  }

  std::uint32_t Hex4() {
    if (at_ + 4 > text_.size()) Fail("a short \\u escape");
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    if (error != std::errc() || end != text_.data() + at_ + 4) Fail("a bad \\u escape");
    at_ += 4;
    return code;
  }

  std::string String() {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != '"') Fail("expected a text");
    ++at_;
    std::string out;
    while (true) {
      if (at_ >= text_.size()) Fail("a text without its closing quote");
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a text");
      if (c != '\\') {
        const std::size_t length = Utf8Length(text_, at_);
        if (length == 0) Fail("a text that is not UTF-8");
        out.append(text_.substr(at_, length));
        at_ += length;
        continue;
      }
      if (++at_ >= text_.size()) Fail("a text without its closing quote");
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = Hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!TakeWord("\\u")) Fail("a lone surrogate");
            const std::uint32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a lone surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            Fail("a lone surrogate");
          }
          if (code == 0) Fail("a NUL character in a text");
          AppendUtf8(out, code);
          break;
        }
        default:
          Fail("an unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

void JsonWriter::Key(std::string_view key) {
  if (out_.size() > 1) out_ += ',';
  AppendEscaped(out_, key);
  out_ += ':';
}

JsonWriter& JsonWriter::Text(std::string_view key, std::string_view text) {
  Key(key);
  AppendEscaped(out_, text);
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, double value) {
  Key(key);
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out_.append(text, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::Integer(std::string_view key, long long value) {
  Key(key);
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null(std::string_view key) {
  Key(key);
  out_ += "null";
  return *this;
}

JsonObject ParseFlatJson(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    throw JsonError("the message has " + std::to_string(text.size()) + " bytes, more than " +
                    std::to_string(max_bytes));
  }
  return Reader(text).Object();
}

}  // namespace ionlog
