// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli serve: the lab's web view over the central PostgreSQL store,
// read-only, until Ctrl+C.
#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>

#include "commands.h"
#include "platform/signal_wait.h"
#include "web/web_server.h"

namespace ionlog::cli {
namespace {

// Parses the listen address and other options, then runs the web server on a second thread while
// the main thread waits for a signal. Two flags join the threads: stop asks the server to return,
// and ended tells the main thread that the server returned by itself or failed. An exception on
// the server thread is carried over and thrown again on the main thread after the join.
struct ServeOptions {
  std::string db;
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string users;  // empty: no password file
  std::string language;  // empty: as the browser prefers
};

void DeclareServe(CLI::App& command, ServeOptions& options) {
  command.add_option("--db", options.db,
                     "the PostgreSQL database (a libpq connection string; a role with SELECT "
                     "is enough)")
      ->type_name("CONNINFO")
      ->required();
  AddCheckedOption(command, "--listen", "HOST:PORT",
                   "the address to serve on (127.0.0.1:8080); other than loopback it needs "
                   "--users",
                   [&options](const std::string& listen) {
                     // The last colon separates the port, so an IPv6 address keeps its own colons:
                     // [::1]:8080 gives host [::1] and port 8080.
                     const std::size_t colon = listen.rfind(':');
                     int port = 0;
                     const std::string digits =
                         colon == std::string::npos ? "" : listen.substr(colon + 1);
                     // At most five digits keep std::stoi within int: 99999 converts and is
                     // refused by the range check below. Signs, blanks and letters leave port at
                     // 0, which is refused too.
                     if (!digits.empty() && digits.size() <= 5 &&
                         digits.find_first_not_of("0123456789") == std::string::npos) {
                       port = std::stoi(digits);
                     }
                     // Text without a colon has no digits, so its port is still 0 and it ends
                     // here; :8080 is refused for its empty host.
                     if (colon == 0 || port < 1 || port > 65535) {
                       throw CLI::ValidationError("--listen takes HOST:PORT, the port 1 to 65535");
                     }
                     options.host = listen.substr(0, colon);
                     // The brackets only set an IPv6 address off from the port: [::1] is stored as
                     // ::1.
                     if (options.host.size() > 2 && options.host.front() == '[' &&
                         options.host.back() == ']') {
                       options.host = options.host.substr(1, options.host.size() - 2);
                     }
                     options.port = port;
                   });
  command.add_option("--users", options.users,
                     "the users who may look, USER:HASH lines (openssl passwd -6); asked for "
                     "with HTTP Basic")
      ->type_name("FILE");
  command.add_option("--language", options.language,
                     "the pages' language (each page also links to the other); without it, the "
                     "one of the two the browser prefers, else Russian")
      ->type_name("ru|en")
      ->check(CLI::IsMember({"ru", "en"}).description(""));
}

int RunServe(const ServeOptions& serve) {
  WebServerOptions options;
  options.conninfo = serve.db;
  options.host = serve.host;
  options.port = serve.port;
  if (!serve.language.empty()) options.language = ParseLang(serve.language);
  if (!serve.users.empty()) options.users = WebUsers::Load(serve.users);
  options.log = [](const std::string& text) {
    std::fprintf(stderr, "serve: %s\n", text.c_str());
    std::fflush(stderr);
  };
  SignalWait signals;
  const auto wake = signals.Waker();
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  // Needs no lock: the server thread writes it before it ends, and this thread reads it only after
  // the join.
  std::exception_ptr error;
  std::thread server([&] {
    // An exception that left the thread function would end the whole process through
    // std::terminate.
    try {
      RunWebServer(options, [&stop] { return stop.load(); });
    } catch (...) {
      error = std::current_exception();
    }
    // Set before wake(): a main thread woken first could find ended still false and go back to
    // waiting.
    ended = true;
    wake();
  });
  while (!ended && !signals.Wait(std::nullopt)) {
  }
  // Does nothing if the server has already ended; after a signal it is what lets the join return.
  stop = true;
  server.join();
  if (error) std::rethrow_exception(error);
  return 0;
}

const CliRegistrar kServe(MakeCliCommand(
    "serve", "serve the lab's web view over the central PostgreSQL store, until Ctrl+C",
    DeclareServe, RunServe));

}  // namespace
}  // namespace ionlog::cli
