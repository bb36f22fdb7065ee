// SPDX-License-Identifier: GPL-3.0-or-later
// A bench's range as a download, made by the window's own writers: the CSV
// (WriteCsvText) sent as it is written, and the .xlsx workbook
// (WriteXlsxWorkbook) made in a scratch file and then sent from it.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

#include "web/lab_database.h"
#include "web/web_text.h"

namespace ionlog {

// The rows of one bench from one moment to another (as ScanBenchRows takes them).
struct DownloadRange {
  std::string bench;
  std::string from;
  std::string to;
};

// The file name a download offers: the bench's name (any text: it comes from
// the benches) with what no file system or header takes replaced by "_",
// then the range's start ("стенд 7_2026-12-18T08-00-00.csv").
std::string DownloadFileName(std::string_view bench, std::string_view from,
                             std::string_view extension);
// The Content-Disposition of an attachment of that name: an ASCII fallback
// and the UTF-8 name percent-encoded (RFC 6266, RFC 8187).
std::string AttachmentDisposition(std::string_view file_name);

// Answers with the CSV of the range's live rows, in lang's titles and decimal
// separator, streamed to the browser as it is written. A failure half-way
// (the database gone, the browser gone) ends the connection; log hears why.
void SendCsv(LabDatabase& db, const DownloadRange& range, Lang lang, httplib::Response& response,
             const std::function<void(const std::string&)>& log);
// Answers with the workbook of the range's live rows. The workbook is made
// before the answer starts, so its failure is the handler's exception.
void SendXlsx(LabDatabase& db, const DownloadRange& range, Lang lang, httplib::Response& response,
              const std::function<void(const std::string&)>& log);

}  // namespace ionlog
