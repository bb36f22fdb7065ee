// SPDX-License-Identifier: GPL-3.0-or-later
// Field texts as XML character data: markup characters, line breaks, and the
// texts a foreign or damaged file can hold.
#include <gtest/gtest.h>

#include <string>

#include "export/xml_text.h"

namespace ionlog {
namespace {

// Checks AppendXmlText on short texts, on one special character at each place of a long plain run,
// and on a string that already holds markup. The two table tests go through this helper, which
// hands over a string starting with "kept:" and cuts those five bytes off again. Code that
// assigned instead of appending would therefore fail them too.
std::string Xml(std::string_view text) {
  std::string out = "kept:";
  AppendXmlText(out, text);
  return out.substr(5);
}

// Input and expectation are std::string, since a const char* would end the C0 case at its NUL
// byte: that input is built with its length of 6.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

TEST(XmlText, WritesEachKindOfText) {
  const std::string fffd = "\xEF\xBF\xBD";
  // The number of U+FFFD matters: a character cut short gives one for its bytes together, as E2 84
  // does, while overlong, surrogate and too high forms give one for each byte, so ED A0 80 becomes
  // three.
  const Case cases[] = {
      {"plain ASCII", "pH 7.00", "pH 7.00"},
      {"empty", "", ""},
      {"markup characters", "a&b<c>d \"q\" 'a'", "a&amp;b&lt;c&gt;d \"q\" 'a'"},
      {"entity-like text is escaped again", "&amp;", "&amp;amp;"},
      {"CDATA end", "]]>", "]]&gt;"},
      {"TAB kept", "a\tb", "a\tb"},
      {"line breaks as references", "a\r\nb\nc\r", "a&#13;&#10;b&#10;c&#13;"},
      {"Cyrillic, degree, superscript", "мг/дм³ 25,0 °C", "мг/дм³ 25,0 °C"},
      {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"C1 control is allowed", "\xC2\x85", "\xC2\x85"},
      {"C0 controls", std::string("a\0b\x01\x1B\x7F", 6), "a" + fffd + "b" + fffd + fffd + "\x7F"},
      {"cp1251 bytes of a foreign file", "\xCC\xE3", fffd + fffd},
      {"character cut at the field end", "ab\xD0", "ab" + fffd},
      {"three-byte character cut after two", "x\xE2\x84", "x" + fffd},
      {"cut character before more text", "\xE2\x84z", fffd + "z"},
      {"stray continuation bytes", "\x80\xBF", fffd + fffd},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", fffd + fffd + fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"F5 and FF", "\xF5\xFF", fffd + fffd},
      {"noncharacters U+FFFE, U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
      {"U+FFFD itself", fffd, fffd},
  };
  for (const Case& c : cases) EXPECT_EQ(Xml(c.in), c.out) << c.what;
}

TEST(XmlText, ATextToChangeIsFoundAtAnyPlaceInALongRun) {
  // Long plain runs are looked at several bytes at a time: put each kind of
  // text at every place of such a run.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case kinds[] = {
      {"ampersand", "&", "&amp;"},
      {"less-than", "<", "&lt;"},
      {"greater-than", ">", "&gt;"},
      {"TAB", "\t", "\t"},
      {"LF", "\n", "&#10;"},
      {"C0 control", "\x01", fffd},
      {"DEL", "\x7F", "\x7F"},
      {"bad byte", "\xFF", fffd},
      {"two-byte character", "й", "й"},
      {"three-byte character", "₃", "₃"},
      {"noncharacter", "\xEF\xBF\xBF", fffd},
  };
  const std::string run = "0123456789abcdefghijKLMNOPQRST";
  for (const Case& kind : kinds) {
    // The bound is inclusive, so the 30-character run is split at 31 places, the last being its
    // end.
    for (std::size_t at = 0; at <= run.size(); ++at) {
      const std::string in = run.substr(0, at) + kind.in + run.substr(at);
      EXPECT_EQ(Xml(in), run.substr(0, at) + kind.out + run.substr(at))
          << kind.what << " at " << at;
    }
  }
}

// The brackets of "<Data>" must stay as they are: escaping covers the new text, not what the
// string held before.
TEST(XmlText, AppendsToWhatIsThere) {
  std::string out = "<Data>";
  AppendXmlText(out, "1 < 2");
  EXPECT_EQ(out, "<Data>1 &lt; 2");
}

}  // namespace
}  // namespace ionlog
