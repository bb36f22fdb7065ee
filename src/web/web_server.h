// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's web view over the central store: every bench at a glance, a plot
// and the rows of one bench, a search over the remarks, a range's rows as CSV
// and .xlsx. Read-only; pages in Russian or English (RequestLang); scripts and the chart library served by the
// program itself, nothing from the internet.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "web/web_text.h"
#include "web/web_users.h"

namespace ionlog {

struct WebServerOptions {
  std::string conninfo;  // libpq's connection string or URI
  std::string host = "127.0.0.1";
  int port = 8080;
  std::optional<Lang> language;  // the pages' language unless a link chooses; none: the browser's
  std::optional<WebUsers> users;  // HTTP Basic with these users; none: open to whoever connects
  std::function<void(const std::string&)> log;
};

// Listening where options say would be unsafe, or is impossible.
class WebServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether host names this machine only (127.0.0.0/8, ::1, localhost).
bool IsLoopback(const std::string& host);

// Serves until stop() returns true (asked a few times a second). Throws
// WebServerError before serving: a non-loopback address without users, or
// an address it cannot listen on.
void RunWebServer(const WebServerOptions& options, const std::function<bool()>& stop);

}  // namespace ionlog
