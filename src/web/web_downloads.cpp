// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/web_downloads.h"

#include <memory>
#include <stdexcept>

#include "export/csv_text.h"
#include "export/scratch_file.h"
#include "export/xlsx_workbook.h"
#include "web/web_rows.h"

namespace ionlog {
namespace {

// A browser that went away while its download was being sent.
class BrowserGone : public std::runtime_error {
 public:
  BrowserGone() : std::runtime_error("the browser closed the connection") {}
};

// A sink that writes to the browser.
std::function<void(std::string_view)> ToBrowser(httplib::DataSink& sink) {
  // The returned function holds sink by reference, so it may be used only during the provider call
  // that received that sink. Empty pieces are skipped because a chunk of length zero marks the end
  // of a chunked body.
  return [&sink](std::string_view piece) {
    if (!piece.empty() && !sink.write(piece.data(), piece.size())) throw BrowserGone();
  };
}

// Streams what produce hands to its sink as the chunked body of response.
void SendChunked(httplib::Response& response, const char* content_type,
                 std::function<void(const std::function<void(std::string_view)>&)> produce,
                 const std::function<void(const std::string&)>& log) {
  // The provider runs while the response is being sent, after the handler has returned, so it
  // keeps its own copies of produce and log. One call writes the whole body. An exception from
  // produce can no longer become an error page here, only a log line and a broken-off connection.
  response.set_chunked_content_provider(
      content_type,
      [produce = std::move(produce), log](std::size_t, httplib::DataSink& sink) {
        try {
          produce(ToBrowser(sink));
          sink.done();
          return true;
        } catch (const BrowserGone&) {
          return false;
        } catch (const std::exception& e) {
          if (log) log(std::string("a download stopped half-way: ") + e.what());
          return false;  // the browser sees the download fail, not a short file
        }
      });
}

}  // namespace

std::string DownloadFileName(std::string_view bench, std::string_view from,
                             std::string_view extension) {
  std::string name;
  for (const char c : bench) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte keeps UTF-8 bytes of 0x80 and up out of the control range, so letters
    // outside ASCII stay as they are; "a/b:1" becomes "a_b_1".
    const bool unsafe = byte < 0x20 || byte == 0x7F ||
                        std::string_view("/\\:*?\"<>|%;").find(c) != std::string_view::npos;
    name += unsafe ? '_' : c;
  }
  // Not a hidden file, nor one a Windows folder would trim.
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // A name of dots and spaces alone, such as "..", is empty by now.
  if (name.empty()) name = "bench";
  std::string start(from);
  for (char& c : start) {
    if (c == ':') c = '-';
  }
  return name + "_" + start + std::string(extension);
}

std::string AttachmentDisposition(std::string_view file_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string ascii;
  std::string encoded;
  for (const char c : file_name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
    // Of a UTF-8 character only the lead byte (0xC0 and up) adds to the fallback; continuation
    // bytes, 0x80 to 0xBF, add nothing. A Cyrillic letter with the bytes D1 81 gives one "_" here
    // and "%D1%81" in the encoded name.
    if (byte < 0x80 || byte >= 0xC0) ascii += plain ? c : '_';  // one "_" for a character
    if (plain) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

void SendCsv(LabDatabase& db, const DownloadRange& range, Lang lang, httplib::Response& response,
             const std::function<void(const std::string&)>& log) {
  response.set_header("Content-Disposition",
                      AttachmentDisposition(DownloadFileName(range.bench, range.from, ".csv")));
  SendChunked(response, "text/csv; charset=utf-8",
              [&db, range, lang](const std::function<void(std::string_view)>& sink) {
                // The rows are read here, while the answer is being sent, so range is copied into
                // the lambda and db must outlive the response.
                WriteCsvText(BenchNumericRows(db, range.bench, range.from, range.to, lang),
                             DecimalSeparator(lang), sink);
              },
              log);
}

void SendXlsx(LabDatabase& db, const DownloadRange& range, Lang lang, httplib::Response& response,
              const std::function<void(const std::string&)>& log) {
  // Shared, because std::function needs a copyable lambda: the provider's captured pointer keeps
  // the scratch file alive after this function returns.
  auto scratch = std::make_shared<ScratchFile>(".xlsx");
  WriteXlsxWorkbook(scratch->Path().string(),
                    BenchNumericRows(db, range.bench, range.from, range.to, lang));
  response.set_header("Content-Disposition",
                      AttachmentDisposition(DownloadFileName(range.bench, range.from, ".xlsx")));
  // The scratch file goes with the answer, sent or not.
  SendChunked(response, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
              [scratch](const std::function<void(std::string_view)>& sink) {
                CopyFileInto(scratch->Path(), sink);
              },
              log);
}

}  // namespace ionlog
