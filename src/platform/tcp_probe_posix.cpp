// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP probe on POSIX sockets: a non-blocking connect watched by poll().
#ifndef _WIN32

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/tcp_probe.h"

namespace ionlog {

// Resolves the host and tries its addresses in turn until one accepts a connection, which is
// closed at once. Each non-blocking connect is polled in steps of 100 ms, with stop() and the
// deadline checked before each step. error tells how the attempt stands: in progress, 0 for
// connected, or the code that ended it. When no address answers, the reason of the last one tried
// is returned.
std::string TcpUnreachable(const std::string& host, int port, const std::function<bool()>& stop,
                           int patience_s) {
  constexpr auto kStep = std::chrono::milliseconds(100);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return ::gai_strerror(rc);
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  std::string reason = "the host has no address";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
      reason = std::strerror(errno);
      continue;
    }
    int error = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
    // Set anew for each address: with patience_s 5, two silent ones take about 10 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(patience_s);
    // An interrupted connect goes on in the background, so EINTR is waited out like EINPROGRESS.
    while (error == EINPROGRESS || error == EINTR) {
      if (stop()) {
        ::close(fd);
        return "stopped";
      }
      if (std::chrono::steady_clock::now() >= until) {
        error = ETIMEDOUT;
        break;
      }
      pollfd poll_fd{fd, POLLOUT, 0};
      if (::poll(&poll_fd, 1, static_cast<int>(kStep.count())) > 0) {
        // The socket turns ready on failure too; SO_ERROR puts 0 or a code such as ECONNREFUSED
        // into error, which ends the loop.
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      }
    }
    ::close(fd);
    if (error == 0) return "";
    reason = error == ETIMEDOUT ? "no answer within " + std::to_string(patience_s) + " s"
                                : std::strerror(error);
  }
  return reason;
}

}  // namespace ionlog

#endif  // _WIN32
