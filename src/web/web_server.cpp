// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's routes on cpp-httplib: HTML pages written here, the data
// the pages' script fetches as JSON, the CSV download, and the static files
// (the page script, the style sheet and Chart.js) built into the program.
#include "web/web_server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>
#include <vector>

#include "web/lab_database.h"
#include "web/web_assets.h"
#include "web/web_downloads.h"
#include "web/web_rows.h"
#include "web/web_series.h"
#include "web/web_text.h"

namespace ionlog {
namespace {

using nlohmann::json;

constexpr std::size_t kTableRows = 500;  // rows listed under a bench's plot (the downloads have all)
constexpr int kSearchRows = 500;    // rows a search lists
constexpr int kDefaultHours = 8;    // a bench page's range unless chosen
constexpr char kTimeFormat[] = "YYYY-MM-DD HH24:MI:SS";

// The language a request is answered in.
Lang LanguageOf(const httplib::Request& request, const WebServerOptions& options) {
  return RequestLang(request.get_param_value("lang"), options.language,
                     request.get_header_value("Accept-Language"));
}

// ---- HTML, URLs ---------------------------------------------------------

std::string Html(std::string_view text) {
  // Both kinds of quotes are escaped too, so the result fits element text as well as quoted
  // attribute values. Each character is looked at once, so the "&" of an entity written here is
  // not escaped again.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Url(std::string_view text) {
  // This encodes for a URL only. Where the result lands in an attribute, the callers still pass it
  // through Html.
  return httplib::detail::encode_query_param(std::string(text));
}

// A query string from name=value pairs (the values encoded).
std::string Query(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // An empty value drops its whole pair: name "A 1", an empty hours and lang "en" give
    // "?name=A%201&lang=en". If no pair is left, the result is empty, without a "?".
    if (value.empty()) continue;
    out += (out.empty() ? "?" : "&") + name + "=" + Url(value);
  }
  return out;
}

std::string Replace(std::string text, std::string_view what, std::string_view with) {
  // Only the first occurrence is replaced, and a text without the placeholder comes back
  // unchanged. SearchPage nests two calls to fill "%1" and "%2".
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// ---- Parameters -----------------------------------------------------------

// "YYYY-MM-DDTHH:MM[:SS]" as a date-time input gives it, or empty.
std::optional<std::string> TimeParam(const httplib::Request& request, const char* name) {
  const std::string text = request.get_param_value(name);
  // An absent and an empty parameter are the same here, as a form sends its unfilled inputs empty.
  // The nullopt reaches the SQL as NULL, which the queries take as no bound chosen.
  if (text.empty()) return std::nullopt;
  // 16 characters are a time without seconds, such as 2026-12-18T08:00, and 19 one with them. The
  // cast to timestamp in the SQL does the actual parsing.
  const bool fits = (text.size() == 16 || text.size() == 19) &&
                    std::all_of(text.begin(), text.end(), [](char c) {
                      return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T';
                    });
  // Guarded turns std::invalid_argument into a 400 page that shows this text.
  if (!fits) throw std::invalid_argument(std::string(name) + " is not YYYY-MM-DDTHH:MM[:SS]");
  return text;
}

// A chosen range, resolved once so that the plot, the table and the CSV
// cover exactly the same rows: its ends as the inputs show them and in ms.
struct Range {
  std::string from;
  std::string to;
  // Milliseconds since the epoch, the unit of the plot's points. They must stay in step with the
  // texts above: the queries take the texts, the bucket width and the plot's ends take these.
  double from_ms = 0;
  double to_ms = 0;
};

// The end is "to" or else the present moment, cut to the whole second; the start is "from" or else
// the end less the hours. So hours has no effect when "from" is given, though a bad value is still
// refused. With "to" at 16:00, no "from" and no hours, the range starts at 08:00.
Range ResolveRange(LabDatabase& db, const httplib::Request& request) {
  const std::string hours_text = request.get_param_value("hours");
  int hours = kDefaultHours;
  if (!hours_text.empty()) {
    // atoi gives 0 for a text that does not start with a number, which the lower bound then
    // refuses. The upper bound, 24 * 366 = 8784, is a leap year in hours and is repeated in the
    // message.
    hours = std::atoi(hours_text.c_str());
    if (hours < 1 || hours > 24 * 366 || hours_text.size() > 5) {
      throw std::invalid_argument("hours is not 1 to 8784");
    }
  }
  // The database does the time arithmetic, so that the texts are read and written in its own time
  // zone, the same one the row queries use when they cast them back.
  const DbRows rows = db.Query(
      "SELECT to_char(f, 'YYYY-MM-DD\"T\"HH24:MI:SS'), to_char(t, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
      "extract(epoch FROM f) * 1000, extract(epoch FROM t) * 1000 FROM ("
      "  SELECT coalesce($1::timestamp::timestamptz, t - $3::integer * interval '1 hour') AS f, t"
      "  FROM (SELECT date_trunc('second', coalesce($2::timestamp::timestamptz, now())) AS t) e"
      ") r",
      {TimeParam(request, "from"), TimeParam(request, "to"), std::to_string(hours)});
  // The query has no table to come up empty, so there is exactly one row, and coalesce with now()
  // leaves none of its four columns NULL.
  Range range{*rows[0][0], *rows[0][1], std::stod(*rows[0][2]), std::stod(*rows[0][3])};
  // Ends given the wrong way round are exchanged, texts and milliseconds together; otherwise the
  // row queries would match nothing and the bucket width would start from a negative span.
  if (range.to_ms < range.from_ms) {
    std::swap(range.from, range.to);
    std::swap(range.from_ms, range.to_ms);
  }
  return range;
}

// ---- Pages ----------------------------------------------------------------

// preload: a URL the page's script will fetch, asked for at once beside the page.
std::string PageHead(Lang lang, const std::string& title, const std::string& page,
                     const std::string& switch_query, const std::string& preload = "") {
  // The head leaves main and body open, and PageFoot closes them. title and the URLs are escaped
  // here, while page goes in as it is and so must be a plain literal, as the callers pass it.
  const std::string l(LangCode(lang));
  const std::string lang_query = "?lang=" + l;
  // A browser reuses a preloaded answer only if the later fetch asks for the same URL in the same
  // mode, hence the crossorigin attribute on a link to this very server.
  return "<!DOCTYPE html>\n<html lang=\"" + l + "\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + Html(title) + " — ionlog</title>"
         "<link rel=\"stylesheet\" href=\"/static/style.css\">"
         "<link rel=\"icon\" href=\"/static/icon.svg\">" +
         (preload.empty() ? "" : "<link rel=\"preload\" as=\"fetch\" crossorigin=\"anonymous\" href=\"" +
                                    Html(preload) + "\">") +
         "</head>\n"
         "<body data-page=\"" + page + "\" data-lang=\"" + l + "\"><nav>"
         "<a href=\"/" + lang_query + "\">" + Html(T(lang, "benches")) + "</a> "
         "<a href=\"/search" + lang_query + "\">" + Html(T(lang, "search")) + "</a> "
         "<a class=\"lang\" href=\"" + Html(switch_query) + "\">" + Html(T(lang, "language")) +
         "</a></nav>\n<main><h1>" + Html(title) + "</h1>\n";
}

// The page script and Chart.js, placed after what they work on: on a bench
// page right below the plot, so that it is drawn while the browser still
// reads the rows under it.
std::string Scripts() {
  // Scripts without async or defer run in document order, so Chart.js has to come first for app.js
  // to find it loaded.
  return "<script src=\"/static/chart.min.js\"></script><script src=\"/static/app.js\"></script>";
}

std::string PageFoot(bool with_scripts = true) {
  // BenchPage passes false because it has already placed Scripts() below its plot; a second pair
  // of tags would run both scripts twice.
  return (with_scripts ? Scripts() : "") + "</main></body></html>\n";
}

// The same page in the other language.
std::string SwitchQuery(const httplib::Request& request, Lang lang) {
  // The old lang is left out and the other one appended, so exactly one remains:
  // /bench?name=A&lang=en becomes /bench?name=A&lang=ru. The other parameters keep their values,
  // so a search or a chosen range survives the switch.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, value] : request.params) {
    if (name != "lang") pairs.emplace_back(name, value);
  }
  pairs.emplace_back("lang", lang == Lang::kRu ? "en" : "ru");
  return request.path + Query(pairs);
}

// The benches with their state and last row, one query for all.
constexpr char kBenchesSql[] = R"sql(
SELECT b.bench, b.online, to_char(b.since, 'YYYY-MM-DD HH24:MI:SS'), b.meter_serial,
       b.data_file_name, to_char(l.pc_time, 'YYYY-MM-DD HH24:MI:SS'), btrim(l.value_text), l.unit,
       (SELECT count(*) FROM measurements m
        WHERE m.bench = b.bench AND m.pc_time >= date_trunc('day', now()) AND NOT m.deleted)
FROM benches b
LEFT JOIN LATERAL (
  SELECT pc_time, value_text, unit FROM measurements m
  WHERE m.bench = b.bench AND m.pc_time IS NOT NULL AND NOT m.deleted
  ORDER BY m.pc_time DESC LIMIT 1) l ON true
ORDER BY b.bench
)sql";

// Feeds both the start page and /api/benches, so the two show the same fields. The left join keeps
// a bench that has no live rows yet; its last_time, value and unit are then null. "today" counts
// from midnight in the database session's time zone.
json BenchesJson(LabDatabase& db) {
  json benches = json::array();
  for (const auto& row : db.Query(kBenchesSql)) {
    const auto text = [&](std::size_t i) { return row[i] ? json(*row[i]) : json(nullptr); };
    benches.push_back({{"bench", *row[0]},
                       {"state", !row[1] ? "unknown" : *row[1] == "t" ? "online" : "offline"},
                       {"since", text(2)},
                       {"meter", text(3)},
                       {"file", text(4)},
                       {"last_time", text(5)},
                       {"value", text(6)},
                       {"unit", text(7)},
                       {"today", std::stoll(row[8].value_or("0"))}});
  }
  return benches;
}

std::string BenchesPage(LabDatabase& db, const httplib::Request& request, Lang lang) {
  std::string page = PageHead(lang, T(lang, "title"), "benches", SwitchQuery(request, lang));
  // The translated state words are put into data attributes, which lets a script change a row's
  // state without holding translations of its own.
  page += "<table id=\"benches\" data-online=\"" + Html(T(lang, "online")) + "\" data-offline=\"" +
          Html(T(lang, "offline")) + "\" data-unknown=\"" + Html(T(lang, "unknown")) +
          "\" data-since=\"" + Html(T(lang, "since")) + "\"><thead><tr>";
  // These keys name both the column titles and fields of BenchesJson; their order must match the
  // order in which the cells are written below.
  for (const char* key : {"bench", "state", "meter", "file", "last_time", "value", "unit", "today"}) {
    page += "<th>" + Html(T(lang, key)) + "</th>";
  }
  page += "</tr></thead><tbody>";
  const std::string lang_param = "&lang=" + std::string(LangCode(lang));
  for (const json& bench : BenchesJson(db)) {
    const std::string state = bench["state"];
    // A null becomes an empty cell, so the columns stay aligned. The value must otherwise be a
    // string, since get throws on another type; that is why the number in "today" is written
    // apart.
    const auto cell = [](const json& value) {
      return "<td>" + (value.is_null() ? std::string() : Html(value.get<std::string>())) + "</td>";
    };
    // The name is encoded twice in the link, first for the URL and then for the attribute, but
    // only once where it is shown as text.
    page += "<tr class=\"" + state + "\"><td><a href=\"/bench?name=" +
            Html(Url(bench["bench"].get<std::string>())) + Html(lang_param) + "\">" +
            Html(bench["bench"].get<std::string>()) + "</a></td><td class=\"state\">" +
            Html(T(lang, state));
    if (!bench["since"].is_null()) {
      page += " " + Html(T(lang, "since")) + " " + Html(bench["since"].get<std::string>());
    }
    page += "</td>" + cell(bench["meter"]) + cell(bench["file"]) + cell(bench["last_time"]) +
            cell(bench["value"]) + cell(bench["unit"]) + "<td>" +
            std::to_string(bench["today"].get<long long>()) + "</td></tr>";
  }
  page += "</tbody></table>";
  // The paragraph is always written and merely hidden when there are benches. Only the body's rows
  // open with "<tr class=": the head's row has no class, and Html leaves no "<" in a bench's name
  // that could imitate one.
  page += "<p id=\"no-benches\"" + std::string(page.find("<tr class=") == std::string::npos ? "" : " hidden") +
          ">" + Html(T(lang, "none")) + "</p>";
  return page + PageFoot();
}

// The rows' table: the exports' columns, each cell's text as the CSV writes
// it, then whether the row is deleted; on the search page the bench first.
std::string RowsTableHead(Lang lang, bool with_bench) {
  // Leaves the table body open for AppendTableRow; RowsTableFoot closes it. with_bench must agree
  // with whether the rows are given a bench, or the titles shift against the cells.
  std::string out = "<table id=\"rows\"><thead><tr>";
  if (with_bench) out += "<th>" + Html(T(lang, "bench")) + "</th>";
  for (const std::string_view title : RowTitles(lang)) out += "<th>" + Html(title) + "</th>";
  return out + "<th>" + Html(T(lang, "deleted")) + "</th></tr></thead><tbody>";
}

std::string RowsTableFoot() { return "</tbody></table>"; }

void AppendTableRow(std::string& out, const WebRow& row, Lang lang,
                    std::optional<std::string_view> bench) {
  out += row.deleted ? "<tr class=\"deleted\">" : "<tr>";
  if (bench) out += "<td>" + Html(*bench) + "</td>";
  std::string text;
  for (const NumericCell& cell : row.cells) {
    // One buffer serves the whole row and is emptied first because the call after it appends.
    text.clear();
    AppendNumericCellText(text, cell, DecimalSeparator(lang));
    out += "<td>" + Html(text) + "</td>";
  }
  out += "<td>" + (row.deleted ? Html(T(lang, "yes")) : std::string()) + "</td></tr>";
}

std::string BenchPage(LabDatabase& db, const httplib::Request& request, Lang lang) {
  const std::string name = request.get_param_value("name");
  // The range is resolved before anything is written, and the links below carry its resolved ends.
  // A plot or download requested later thus covers what the table shows, even if the page was
  // asked for without an end and the present moment has moved on.
  const Range range = ResolveRange(db, request);
  const std::string l(LangCode(lang));
  const std::string range_query =
      Query({{"name", name}, {"from", range.from}, {"to", range.to}, {"lang", l}});
  // The plot's data are asked for with the page: the database works on them
  // while the browser loads the page, its table and Chart.js.
  const std::string series = "/api/series" + range_query;
  // The same string goes into the preload link here and into the canvas's data-series below. If
  // the two differed, the browser would fetch the series twice.
  std::string page = PageHead(lang, T(lang, "bench") + " " + name, "bench",
                              SwitchQuery(request, lang), series);
  page += "<form method=\"get\" action=\"/bench\" id=\"range\"><input type=\"hidden\" name=\"name\" value=\"" +
          Html(name) + "\"><input type=\"hidden\" name=\"lang\" value=\"" + l + "\">";
  page += "<label>" + Html(T(lang, "from")) +
          " <input type=\"datetime-local\" step=\"1\" name=\"from\" id=\"from\" value=\"" +
          Html(range.from) + "\"></label> <label>" + Html(T(lang, "to")) +
          " <input type=\"datetime-local\" step=\"1\" name=\"to\" id=\"to\" value=\"" +
          Html(range.to) + "\"></label> <button type=\"submit\">" + Html(T(lang, "show")) +
          "</button>";
  // These links carry hours and no ends, so each click gives a range up to the moment of the
  // click; 168 hours are a week.
  for (const int hours : {1, 8, 24, 168}) {
    page += " <a href=\"/bench" + Html(Query({{"name", name}, {"hours", std::to_string(hours)}, {"lang", l}})) +
            "\">" + std::to_string(hours) + " " + Html(T(lang, "hours")) + "</a>";
  }
  page += "</form>\n<div class=\"plot\"><canvas id=\"plot\" data-series=\"" +
          Html(series) + "\"></canvas></div>" + Scripts() + "<p class=\"hint\">" + Html(T(lang, "zoom")) +
          "</p>\n<p id=\"downloads\">" + Html(T(lang, "download")) + " <a id=\"csv\" href=\"/csv" +
          Html(range_query) + "\" download>" + Html(T(lang, "csv")) + "</a> <a id=\"xlsx\" href=\"/xlsx" +
          Html(range_query) + "\" download>" + Html(T(lang, "xlsx")) + "</a></p>\n";
  // One row more than shown tells whether there are more, without counting them all.
  std::string table = RowsTableHead(lang, false);
  std::size_t rows = 0;
  // Deleted rows are included here (live_only is false) and marked by AppendTableRow, while the
  // plot and the downloads leave them out. The scan goes forward in time, so a cut list holds the
  // range's earliest rows.
  ScanBenchRows(db, name, range.from, range.to, false, kTableRows + 1, [&](const WebRow& row) {
    // Row 501 is counted but not added; its arrival alone makes rows exceed kTableRows and brings
    // up the note.
    if (++rows <= kTableRows) AppendTableRow(table, row, lang, std::nullopt);
  });
  if (rows == 0) {
    page += "<p>" + Html(T(lang, "rows_none")) + "</p>";
  } else {
    if (rows > kTableRows) {
      page += "<p>" + Html(Replace(T(lang, "rows_shown"), "%1", std::to_string(kTableRows))) +
              "</p>";
    }
    page += table + RowsTableFoot();
  }
  return page + PageFoot(false);
}

// The plot's series: per channel, ion and unit, at most about two points per
// bucket of the range, a break where the rows pause. Each bucket is its own
// range of the time index, aggregated apart: the database then never sorts or
// hashes the range's rows as a whole (a million of them spilled to disk).
json SeriesJson(LabDatabase& db, const httplib::Request& request) {
  const std::string name = request.get_param_value("name");
  const Range range = ResolveRange(db, request);
  // Eight hours are 28,800,000 ms, so a bucket is 28,800 ms wide. The floor of 1 ms keeps the
  // width above zero when both ends are the same moment.
  const double width = std::max(1.0, (range.to_ms - range.from_ms) / kPlotBuckets);
  // Each bucket includes its start and excludes its end, so a row falls into one only. The series
  // from 0 to kPlotBuckets makes one bucket more than the width was divided by: it starts at the
  // range's end and takes the rows at exactly that moment, which the bucket before excludes. The
  // comparison with $3 cuts off what lies beyond. Ordering by g.b last gives PlotPoints its
  // buckets in time order.
  const DbRows rows = db.Query(R"sql(
SELECT s.chan, s.ion, s.unit, date_part('epoch', s.first) * 1000, date_part('epoch', s.last) * 1000,
       s.least, s.greatest, s.count
FROM generate_series(0, $5::integer) g(b),
LATERAL (
  SELECT chan, ion, unit, min(pc_time) AS first, max(pc_time) AS last, min(value) AS least,
         max(value) AS greatest, count(*) AS count
  FROM measurements
  WHERE bench = $1
    AND pc_time >= $2::timestamp::timestamptz + g.b * $4::double precision * interval '1 ms'
    AND pc_time < $2::timestamp::timestamptz + (g.b + 1) * $4::double precision * interval '1 ms'
    AND pc_time <= $3::timestamp::timestamptz AND NOT deleted AND value IS NOT NULL
  GROUP BY chan, ion, unit) s
ORDER BY s.chan, s.ion, s.unit, g.b
)sql",
                               {name, range.from, range.to, std::to_string(width),
                                std::to_string(kPlotBuckets)});
  // The channel is kept as a number so that 2 sorts before 10. Within a key, push_back preserves
  // the query's time order.
  std::map<std::tuple<int, std::string, std::string>, std::vector<Bucket>> series;
  for (const auto& row : rows) {
    series[{std::stoi(*row[0]), *row[1], *row[2]}].push_back(
        {std::stod(*row[3]), std::stod(*row[4]), std::stod(*row[5]), std::stod(*row[6]),
         std::stoll(*row[7])});
  }
  // The ends are sent along with the points, so the plot's axis can span the whole range even
  // where rows are lacking. A range without rows gives an empty series array, not a missing one.
  json out = {{"from", range.from_ms}, {"to", range.to_ms}, {"series", json::array()}};
  for (const auto& [key, buckets] : series) {
    const auto& [chan, ion, unit] = key;
    json points = json::array();
    for (const PlotPoint& point : PlotPoints(buckets)) {
      // Each point is a two-element array of time and value; a break becomes a null value, as in
      // [60, null].
      points.push_back({point.t, point.value ? json(*point.value) : json(nullptr)});
    }
    out["series"].push_back({{"label", std::to_string(chan) + ": " + ion + ", " + unit},
                             {"points", std::move(points)}});
  }
  return out;
}

// LIKE's wildcards in text taken literally.
std::string LikeLiteral(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The backslash is PostgreSQL's default escape for LIKE, so it has to be escaped itself as
    // well. A search for "5%_" is sent as "5\%\_" and finds just those characters.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Rows whose remark holds a text, by bench and time: the meter's time for
// notebook rows (downloaded later), the computer's for polled ones.
std::string SearchPage(LabDatabase& db, const httplib::Request& request, Lang lang) {
  const std::string text = request.get_param_value("q");
  const std::string bench = request.get_param_value("bench");
  // Both times are checked before the first query, so a malformed one ends in a 400 without
  // touching the database.
  const std::optional<std::string> from = TimeParam(request, "from");
  const std::optional<std::string> to = TimeParam(request, "to");
  std::string page = PageHead(lang, T(lang, "search"), "search", SwitchQuery(request, lang));
  page += "<form method=\"get\" action=\"/search\" id=\"search\"><input type=\"hidden\" "
          "name=\"lang\" value=\"" + std::string(LangCode(lang)) + "\">";
  page += "<label>" + Html(T(lang, "text")) + " <input type=\"search\" name=\"q\" id=\"q\" value=\"" +
          Html(text) + "\"></label> <label>" + Html(T(lang, "bench")) +
          " <select name=\"bench\" id=\"bench\"><option value=\"\">" + Html(T(lang, "all")) +
          "</option>";
  // The list holds the names from the benches table. The option before them has an empty value,
  // which the search query reads as any bench.
  for (const auto& row : db.Query("SELECT bench FROM benches ORDER BY bench")) {
    page += "<option" + std::string(*row[0] == bench ? " selected" : "") + ">" + Html(*row[0]) +
            "</option>";
  }
  page += "</select></label> <label>" + Html(T(lang, "from")) +
          " <input type=\"datetime-local\" step=\"1\" name=\"from\" value=\"" +
          Html(from.value_or("")) + "\"></label> <label>" + Html(T(lang, "to")) +
          " <input type=\"datetime-local\" step=\"1\" name=\"to\" value=\"" + Html(to.value_or("")) +
          "\"></label> <button type=\"submit\">" + Html(T(lang, "search")) + "</button></form>\n";
  // A request without criteria gets just the form; going on would match every row that has a
  // remark.
  if (text.empty() && bench.empty() && !from && !to) return page + PageFoot();
  // The two columns added after the field list arrive as rest[0] and rest[1]. The window count is
  // taken before LIMIT applies, so each row carries the number of all matches, not just of those
  // listed. An empty text matches any remark except NULL.
  static const std::string sql = std::string("SELECT ") + kRowFieldsSql + R"sql(,
       bench, count(*) OVER ()
FROM measurements
WHERE note ILIKE '%' || $1 || '%' AND ($2 = '' OR bench = $2)
  AND ($3::timestamp IS NULL OR CASE WHEN source = 'notebook' THEN instrument_time ELSE pc_time END
                                >= $3::timestamp::timestamptz)
  AND ($4::timestamp IS NULL OR CASE WHEN source = 'notebook' THEN instrument_time ELSE pc_time END
                                <= $4::timestamp::timestamptz)
ORDER BY CASE WHEN source = 'notebook' THEN instrument_time ELSE pc_time END, bench, data_file,
         record
LIMIT $5::bigint
)sql";
  std::string table = RowsTableHead(lang, true);
  // The count comes only with a row, so when nothing matches the visitor does not run and this "0"
  // stands.
  std::string total = "0";
  // The order of these values is the numbering $1 to $5 in the query; an unset time is bound as
  // NULL and turns its condition off.
  ScanWebRows(db, sql, {LikeLiteral(text), bench, from, to, std::to_string(kSearchRows)},
              [&](const WebRow& row) {
                // Copied into a string, because the views in row are valid only during this call.
                total = row.rest[1];
                AppendTableRow(table, row, lang, row.rest[0]);
              });
  page += "<p id=\"found\">" +
          Html(Replace(Replace(T(lang, "found"), "%1", total), "%2", std::to_string(kSearchRows))) +
          "</p>";
  if (total != "0") page += table + RowsTableFoot();
  return page + PageFoot();
}

// ---- Serving --------------------------------------------------------------

void SetSecurityHeaders(httplib::Response& response) {
  // Everything is forbidden first and then allowed by kind from this server alone. Inline scripts
  // and styles are therefore blocked, which is why the pages hand data to their script through
  // attributes and load all code from /static/.
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                      "connect-src 'self'; form-action 'self'; base-uri 'none'; "
                      "frame-ancestors 'none'");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Cross-Origin-Opener-Policy", "same-origin");
  // The static files set their own caching time before this runs and keep it; all other answers,
  // which show live data, are not to be stored.
  if (!response.has_header("Cache-Control")) response.set_header("Cache-Control", "no-store");
}

// The page needs no database and no script, so it can still be made when the database is away.
// what may hold exception text and is escaped for that reason.
void ErrorPage(httplib::Response& response, int status, Lang lang, const std::string& what) {
  response.status = status;
  response.set_content("<!DOCTYPE html>\n<html lang=\"" + std::string(LangCode(lang)) +
                           "\"><head><meta charset=\"utf-8\"><title>ionlog</title>"
                           "<link rel=\"stylesheet\" href=\"/static/style.css\">"
                           "<link rel=\"icon\" href=\"/static/icon.svg\"></head><body><main><h1>" +
                           Html(what) + "</h1></main></body></html>\n",
                       "text/html; charset=utf-8");
}

// Runs a handler, turning a bad parameter into 400 and an absent database into 503.
httplib::Server::Handler Guarded(
    const std::function<void(const httplib::Request&, httplib::Response&, Lang)>& handler,
    const WebServerOptions& options) {
  // The handler is copied into the route, but options is held by reference and must live as long
  // as the server. RunWebServer ensures this by joining its listener before it returns.
  return [handler, &options](const httplib::Request& request, httplib::Response& response) {
    const Lang lang = LanguageOf(request, options);
    try {
      handler(request, response, lang);
    } catch (const LabDatabaseError& e) {
      // The database's own message goes to the log alone; the browser gets a general sentence in
      // its language.
      if (options.log) options.log(std::string("the database is unavailable: ") + e.what());
      ErrorPage(response, 503, lang, T(lang, "db_away"));
    } catch (const std::invalid_argument& e) {
      ErrorPage(response, 400, lang, T(lang, "bad_request") + ": " + e.what());
    } catch (const std::exception& e) {
      // The catch for std::exception has to stay last, as it would otherwise take the bad
      // parameters meant for 400. The page shows only the number, and the cause is in the log.
      if (options.log) options.log(request.path + ": " + e.what());
      ErrorPage(response, 500, lang, "500");
    }
  };
}

// cpp-httplib answers a browser that accepts brotli with brotli at its
// slowest quality, which it cannot be told otherwise: a bench page of 360 kB
// took 0.8 s to its first byte, a CSV download of a million rows minutes.
// Its gzip is fast and nearly as small, so brotli is taken off the list of
// what the request accepts. (The request is cpp-httplib's own, not const;
// only the handlers see it so.)
void WithoutBrotli(const httplib::Request& request) {
  auto& headers = const_cast<httplib::Headers&>(request.headers);
  const auto found = headers.find("Accept-Encoding");
  if (found == headers.end()) return;
  std::string accepted;
  // rest looks into the header's own string, so the new list is gathered apart and assigned only
  // after the loop. "gzip, deflate, br;q=0.9" becomes "gzip, deflate".
  std::string_view rest = found->second;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // Without a further comma the whole remainder is consumed, which ends the loop.
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // The part from ";" on is a quality value, so "br" is recognised with or without one.
    if (item.substr(0, item.find(';')) == "br") continue;
    accepted += (accepted.empty() ? "" : ", ") + std::string(item);
  }
  found->second = accepted;
}

// The Host header of a request to this machine by a loopback name or address.
bool IsLoopbackHost(std::string host) {
  const std::size_t colon = host.rfind(':');
  // A colon with a "]" after it belongs to an IPv6 address, not to a port: "[::1]" stays whole,
  // while "[::1]:8080" is cut to "[::1]" and "localhost:8080" to "localhost". A missing header
  // arrives as an empty string and is not loopback.
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    host.resize(colon);  // the port
  }
  return IsLoopback(host);
}

}  // namespace

bool IsLoopback(const std::string& host) {
  // The bracketed form is there for Host headers. The check for digits and dots keeps out a host
  // name that merely starts like an address, such as 127.example.org.
  return host == "localhost" || host == "::1" || host == "[::1]" ||
         (host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos);
}

// Blocks until stop returns true. The order matters: address check, database, routes, then
// binding, and only then the thread that serves.
void RunWebServer(const WebServerOptions& options, const std::function<bool()>& stop) {
  if (!IsLoopback(options.host) && (!options.users || options.users->empty())) {
    throw WebServerError("refusing to listen on " + options.host +
                         ": an address other than loopback needs users (--users FILE), "
                         "or put it behind a reverse proxy on loopback");
  }
  // The routes, and the CSV streams they start, hold db by reference. Declared before the server,
  // it is destroyed after it.
  LabDatabase db(options.conninfo);
  httplib::Server server;
  server.set_pre_routing_handler([&options](const httplib::Request& request,
                                            httplib::Response& response) {
    // This has to happen before the routing, since the library reads the header later, when it
    // picks the encoding of the answer.
    WithoutBrotli(request);
    if (!options.users) {
      // Open to this machine only: a page of another site whose name was
      // pointed at 127.0.0.1 (DNS rebinding) must not read it through a browser.
      if (IsLoopbackHost(request.get_header_value("Host"))) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      response.status = 403;
      response.set_content("403\n", "text/plain; charset=utf-8");
      SetSecurityHeaders(response);
      return httplib::Server::HandlerResponse::Handled;
    }
    // With users set, the password decides and the Host header is not looked at. Unhandled lets
    // the request go on to its route; a request without credentials passes an empty string here.
    if (options.users->CheckBasic(request.get_header_value("Authorization"))) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 401;
    // This header is what makes a browser ask for a name and password and repeat the request with
    // them.
    response.set_header("WWW-Authenticate", "Basic realm=\"ionlog\", charset=\"UTF-8\"");
    response.set_content("401\n", "text/plain; charset=utf-8");
    SetSecurityHeaders(response);
    return httplib::Server::HandlerResponse::Handled;
  });
  // The page and data handlers leave these headers to this hook, so a new route gets them without
  // doing anything.
  server.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& response) { SetSecurityHeaders(response); });
  server.set_error_handler([&options](const httplib::Request& request,
                                      httplib::Response& response) {
    // An empty body tells a path without a route from the errors that already have a page from
    // ErrorPage.
    if (response.status == 404 && response.body.empty()) {
      const Lang lang = LanguageOf(request, options);
      ErrorPage(response, 404, lang, T(lang, "not_found"));
    }
  });
  const auto html = [](httplib::Response& response, const std::string& body) {
    response.set_content(body, "text/html; charset=utf-8");
  };
  // The route lambdas capture this function's locals by reference, which holds because the
  // listener is joined before they go out of scope.
  server.Get("/", Guarded([&](const auto& request, auto& response, Lang lang) {
               html(response, BenchesPage(db, request, lang));
             }, options));
  server.Get("/bench", Guarded([&](const auto& request, auto& response, Lang lang) {
               html(response, BenchPage(db, request, lang));
             }, options));
  server.Get("/search", Guarded([&](const auto& request, auto& response, Lang lang) {
               html(response, SearchPage(db, request, lang));
             }, options));
  server.Get("/api/benches", Guarded([&](const auto&, auto& response, Lang) {
               response.set_content(BenchesJson(db).dump(), "application/json");
             }, options));
  server.Get("/api/series", Guarded([&](const auto& request, auto& response, Lang) {
               response.set_content(SeriesJson(db, request).dump(), "application/json");
             }, options));
  server.Get("/csv", Guarded([&](const auto& request, auto& response, Lang lang) {
               // The range is resolved before streaming starts, so a bad time or an absent
               // database at this step still gets a proper error page from Guarded.
               const Range range = ResolveRange(db, request);
               SendCsv(db, {request.get_param_value("name"), range.from, range.to}, lang,
                       response, options.log);
             }, options));
  server.Get("/xlsx", Guarded([&](const auto& request, auto& response, Lang lang) {
               const Range range = ResolveRange(db, request);
               // The rows are read and the workbook written within this call, so a failure there
               // also reaches Guarded.
               SendXlsx(db, {request.get_param_value("name"), range.from, range.to}, lang,
                        response, options.log);
             }, options));
  for (const WebAsset& asset : WebAssets()) {
    // The lambda refers to the asset itself, so the array behind WebAssets() must outlive the
    // server. No Guarded is needed: neither a parameter nor the database is used.
    server.Get("/static/" + std::string(asset.name),
               [&asset](const httplib::Request&, httplib::Response& response) {
                 response.set_header("Cache-Control", "max-age=3600");
                 response.set_content(asset.content.data(), asset.content.size(),
                                      std::string(asset.type));
               });
  }
  // Binding is separate from listening, so that a port already taken is thrown to the caller here,
  // before the log says that the server is up and before a thread exists.
  if (!server.bind_to_port(options.host, options.port)) {
    throw WebServerError("cannot listen on " + options.host + ":" + std::to_string(options.port));
  }
  if (options.log) {
    options.log("serving http://" + options.host + ":" + std::to_string(options.port) + "/" +
                (options.users ? " to the users of the password file" : ""));
  }
  // listen_after_bind blocks, so it gets a thread of its own while this one asks stop every 200
  // ms; a request to stop can take that long to be noticed.
  std::thread listener([&server] { server.listen_after_bind(); });
  while (!stop()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // stop makes listen_after_bind return, and only then can join finish. Leaving without the join
  // would end the program, as a std::thread must not be destroyed while joinable.
  server.stop();
  listener.join();
}

}  // namespace ionlog
