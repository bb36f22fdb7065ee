// SPDX-License-Identifier: GPL-3.0-or-later
// The language a page is answered in: the link's choice, the server's, the
// browser's preference of the two, Russian.
#include <gtest/gtest.h>

#include "web/web_text.h"

namespace ionlog {
namespace {

TEST(WebText, ALinkThenTheServerThenTheBrowserChoose) {
  struct Case {
    const char* lang_param;
    std::optional<Lang> configured;
    const char* accept_language;
    Lang want;
  };
  const Case cases[] = {
      {"", std::nullopt, "", Lang::kRu},
      {"", std::nullopt, "en-US,en;q=0.9", Lang::kEn},
      {"", std::nullopt, "de-DE,de;q=0.9,en;q=0.8,ru;q=0.7", Lang::kEn},
      {"", std::nullopt, "en;q=0.5, RU-ru;q=0.8", Lang::kRu},
      {"", std::nullopt, "ru-RU, en", Lang::kRu},  // equal: the first listed
      {"", std::nullopt, "de, fr;q=0.5", Lang::kRu},
      {"", std::nullopt, "eng, enx-US, en;q=0", Lang::kRu},  // not English, or refused
      {"", Lang::kEn, "ru", Lang::kEn},
      {"", Lang::kRu, "en", Lang::kRu},
      {"ru", Lang::kEn, "en", Lang::kRu},
      {"en", Lang::kRu, "ru", Lang::kEn},
      {"de", std::nullopt, "en", Lang::kEn},  // a choice of neither chooses nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang_param) + " | " + c.accept_language);
    EXPECT_EQ(RequestLang(c.lang_param, c.configured, c.accept_language), c.want);
  }
}

TEST(WebText, RowTitlesAreTheWindowsInRussianAndOwnInEnglish) {
  EXPECT_EQ(RowTitles(Lang::kRu), NumericColumnTitles());
  for (const std::string_view title : RowTitles(Lang::kEn)) {
    for (const char c : title) {
      // ASCII but for "°".
      EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 || title.find("°") != std::string_view::npos)
          << title;
    }
  }
  EXPECT_THROW(ParseLang("de"), std::invalid_argument);
}

}  // namespace
}  // namespace ionlog
