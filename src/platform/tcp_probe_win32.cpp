// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP probe on Winsock: a non-blocking connect watched by select(), which
// reports a refused connection in its exception set.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <memory>

#include "platform/tcp_probe.h"
#include "platform/win32_text.h"

namespace ionlog {
namespace {

// Tries the host's addresses in turn with a non-blocking connect until one is accepted, and closes
// that connection at once. select() waits in steps of a tenth of a second, so that stop() and the
// deadline are looked at in between. error holds WSAEWOULDBLOCK while the attempt runs, then 0 or
// the code that ended it. SocketErrorText puts codes into the system's words, and the caller gets
// the reason of the last address tried.
std::string SocketErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Stays as the answer when the system has no text for the code.
  std::string message = "socket error " + std::to_string(error);
  if (length > 0) {
    std::wstring_view wide(text, length);
    // System messages usually end in a full stop and a line break; without them the text fits
    // inside a longer line.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
      wide.remove_suffix(1);
    }
    message = Utf8FromWide(wide);
  }
  LocalFree(text);
  return message;
}

}  // namespace

std::string TcpUnreachable(const std::string& host, int port, const std::function<bool()>& stop,
                           int patience_s) {
  // libmosquitto starts Winsock too; each start is counted, so this one pairs
  // with its own cleanup.
  WSADATA wsa;
  if (const int rc = WSAStartup(MAKEWORD(2, 2), &wsa); rc != 0) return SocketErrorText(rc);
  // The pointer only carries the deleter: &wsa serves because a null pointer would skip the
  // cleanup. Declared before addresses, it is destroyed after it, so Winsock is still up for
  // freeaddrinfo.
  const std::unique_ptr<void, void (*)(void*)> winsock(&wsa, [](void*) { WSACleanup(); });
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return SocketErrorText(rc);
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  std::string reason = "the host has no address";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const SOCKET fd = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (fd == INVALID_SOCKET) {
      reason = SocketErrorText(WSAGetLastError());
      continue;
    }
    u_long non_blocking = 1;
    ioctlsocket(fd, FIONBIO, &non_blocking);
    int error = connect(fd, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0
                    ? 0
                    : WSAGetLastError();
    // Counted for each address, so a host with two silent ones takes about twice patience_s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(patience_s);
    while (error == WSAEWOULDBLOCK) {
      if (stop()) {
        closesocket(fd);
        return "stopped";
      }
      if (std::chrono::steady_clock::now() >= until) {
        error = WSAETIMEDOUT;
        break;
      }
      // select() overwrites the sets with the sockets that are ready, so they are filled anew in
      // each round.
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(fd, &writable);
      FD_SET(fd, &failed);
      timeval step{0, 100000};
      if (select(0, nullptr, &writable, &failed, &step) > 0) {
        if (FD_ISSET(fd, &failed)) {
          int length = sizeof error;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
          // A failed attempt must not leave 0 here, which would be taken for a connection below.
          if (error == 0) error = WSAECONNREFUSED;
        } else {
          error = 0;
        }
      }
    }
    closesocket(fd);
    if (error == 0) return "";
    reason = error == WSAETIMEDOUT ? "no answer within " + std::to_string(patience_s) + " s"
                                   : SocketErrorText(error);
  }
  return reason;
}

}  // namespace ionlog

#endif  // _WIN32
