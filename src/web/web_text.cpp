// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/web_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace ionlog {
namespace {

// Keeps the pages' wording as pairs of Russian and English strings and settles which of the two
// languages a request gets. RequestLang turns the link's parameter, the configured value or the
// browser's header into a Lang, and that Lang is what T, RowTitles and DecimalSeparator take, so
// words, column titles and numbers agree. The tables are constants built on first use; no other
// state is kept between calls.
struct Text {
  const char* ru;
  const char* en;
};

// The std::less<> comparator lets T search with a string_view without building a std::string. %1
// and %2 are returned as they stand, for the caller to fill. The "language" entry is crossed:
// Russian yields "English" and English yields "Русский", so it names the other language.
const std::map<std::string, Text, std::less<>>& Texts() {
  static const std::map<std::string, Text, std::less<>> texts = {
      {"title", {"Стенды лаборатории", "Lab benches"}},
      {"benches", {"Стенды", "Benches"}},
      {"search", {"Поиск", "Search"}},
      {"bench", {"Стенд", "Bench"}},
      {"state", {"Состояние", "State"}},
      {"online", {"в сети", "online"}},
      {"offline", {"не в сети", "offline"}},
      {"unknown", {"нет сведений", "unknown"}},
      {"since", {"с", "since"}},
      {"meter", {"Прибор", "Meter"}},
      {"file", {"Файл данных", "Data file"}},
      {"last_time", {"Последняя строка", "Last row"}},
      {"value", {"Значение", "Value"}},
      {"unit", {"Ед.", "Unit"}},
      {"today", {"Строк сегодня", "Rows today"}},
      {"none", {"Стендов пока нет.", "No benches yet."}},
      {"from", {"С", "From"}},
      {"to", {"По", "To"}},
      {"show", {"Показать", "Show"}},
      {"hours", {"ч", "h"}},
      {"download", {"Скачать строки промежутка:", "Download the range's rows:"}},
      {"csv", {"CSV", "CSV"}},
      {"xlsx", {"Excel (.xlsx)", "Excel (.xlsx)"}},
      {"deleted", {"Удалена", "Deleted"}},
      {"yes", {"да", "yes"}},
      {"rows_shown", {"Показаны первые %1 строк промежутка; в скачанном файле все живые строки.",
                      "The first %1 rows of the range are shown; a download has all live rows."}},
      {"rows_none", {"В этом промежутке строк нет.", "No rows in this range."}},
      {"zoom", {"Выделите участок графика мышью, чтобы увеличить его.",
                "Drag across the plot to zoom into a range."}},
      {"text", {"Текст в примечании", "Text in the remark"}},
      {"all", {"все", "all"}},
      {"found", {"Найдено строк: %1 (показано не больше %2).",
                 "Rows found: %1 (at most %2 shown)."}},
      {"bad_request", {"Неверный запрос", "Bad request"}},
      {"not_found", {"Нет такой страницы", "No such page"}},
      {"db_away", {"База данных недоступна; страница обновится, когда она вернётся.",
                   "The database is unavailable; try again when it is back."}},
      {"language", {"English", "Русский"}},
  };
  return texts;
}

}  // namespace

// The match is exact, so "RU" or "en-GB" throws here, whereas RequestLang passes over an unknown
// code and tries its next source.
Lang ParseLang(std::string_view code) {
  if (code == "ru") return Lang::kRu;
  if (code == "en") return Lang::kEn;
  throw std::invalid_argument("the language is ru or en, not \"" + std::string(code) + "\"");
}

std::string_view LangCode(Lang lang) { return lang == Lang::kRu ? "ru" : "en"; }

std::string T(Lang lang, std::string_view key) {
  const auto found = Texts().find(key);
  // An unknown key is a programming error; throwing here also keeps the end iterator from being
  // dereferenced below.
  if (found == Texts().end()) throw std::logic_error("no text " + std::string(key));
  return lang == Lang::kRu ? found->second.ru : found->second.en;
}

Lang RequestLang(std::string_view lang_param, std::optional<Lang> configured,
                 std::string_view accept_language) {
  if (lang_param == "ru") return Lang::kRu;
  if (lang_param == "en") return Lang::kEn;
  if (configured) return *configured;
  // "en-GB,en;q=0.9,ru;q=0.8": the highest q of a tag whose language is ru or
  // en; of equal ones, the first listed.
  double best_q = 0;
  Lang best = Lang::kRu;
  while (!accept_language.empty()) {
    const std::size_t comma = accept_language.find(',');
    const std::string_view item = accept_language.substr(0, comma);
    // For the last item comma is npos, and npos + 1 would wrap to 0 and remove nothing, leaving
    // the loop without an end; so the whole rest is dropped instead.
    accept_language.remove_prefix(comma == std::string_view::npos ? accept_language.size()
                                                                   : comma + 1);
    const std::size_t semicolon = item.find(';');
    std::string tag(item.substr(0, semicolon));
    std::erase(tag, ' ');
    // std::tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    double q = 1;
    if (semicolon != std::string_view::npos) {
      const std::size_t at = item.find("q=", semicolon);
      // atof needs a terminated string, hence the copy. Text that does not begin with a number
      // gives 0, which cannot beat best_q; an item without "q=" keeps the weight 1.
      if (at != std::string_view::npos) q = std::atof(std::string(item.substr(at + 2)).c_str());
    }
    const std::string language = tag.substr(0, tag.find('-'));
    // The strict comparison keeps the first of equal weights and shuts out q=0. For
    // "de,ru;q=0.5,en;q=0.7", de is ignored, ru raises best_q to 0.5, and en then wins with 0.7.
    if ((language == "ru" || language == "en") && q > best_q) {
      best_q = q;
      best = language == "ru" ? Lang::kRu : Lang::kEn;
    }
  }
  return best;
}

const NumericTitles& RowTitles(Lang lang) {
  // Titles are matched to columns by position, so this order has to stay that of
  // NumericColumnTitles().
  static const NumericTitles english = {
      "No.",  "Meter No.", "Measuring mode",   "Channel",    "Ion",    "Result",
      "Unit", "Temperature, °C", "Meter time", "PC time", "Remarks"};
  return lang == Lang::kRu ? NumericColumnTitles() : english;
}

std::string_view DecimalSeparator(Lang lang) { return lang == Lang::kRu ? "," : "."; }

}  // namespace ionlog
