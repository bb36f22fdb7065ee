// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's texts in Russian and English, and the language a request is
// answered in: the one its link chose (?lang=), else the server's (--language),
// else the one of the two the browser prefers (Accept-Language), else Russian.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "export/numeric_table.h"

namespace ionlog {

enum class Lang { kRu, kEn };

// "ru" or "en"; throws std::invalid_argument for anything else.
Lang ParseLang(std::string_view code);
std::string_view LangCode(Lang lang);

// The text of key in lang; every key has both.
std::string T(Lang lang, std::string_view key);

// The language of a request: lang_param ("ru", "en" or anything else, which
// chooses nothing), else configured, else the one of Russian and English the
// browser prefers (Accept-Language, q-values honoured), else Russian.
Lang RequestLang(std::string_view lang_param, std::optional<Lang> configured,
                 std::string_view accept_language);

// The titles of the rows' columns, in the window's Russian or in English.
const NumericTitles& RowTitles(Lang lang);
// The decimal separator of numbers in the language's usual form.
std::string_view DecimalSeparator(Lang lang);

}  // namespace ionlog
