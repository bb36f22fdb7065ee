// SPDX-License-Identifier: GPL-3.0-or-later
// The meter on the master side of a pseudo-terminal, with a pipe that ends its
// waits.
#include <stdexcept>

#include "device/sim/meter_line.h"

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ionlog {
namespace {

// While nobody holds the terminal open, the master reports a hang-up at once.
constexpr std::chrono::milliseconds kHangUpNap{50};
constexpr std::chrono::milliseconds kWriteRoomWait{100};

int MillisecondsUntil(MeterLine::Clock::time_point deadline) {
  const auto left = deadline - MeterLine::Clock::now();
  if (left <= MeterLine::Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

class PseudoTerminalLine final : public MeterLine {
 public:
  PseudoTerminalLine() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0 ||
        ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      const int error = errno;
      CloseAll();
      throw std::runtime_error(std::string("cannot start the simulated meter: ") +
                               std::strerror(error));
    }
    slave_path_ = name;
    // Raw from the start, so nothing is echoed or line-buffered before the program configures it.
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
  }
  ~PseudoTerminalLine() override { CloseAll(); }

  const std::string& PortName() const override { return slave_path_; }

  bool Receive(std::deque<std::uint8_t>& input, Clock::time_point deadline) override {
    for (;;) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, MillisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || fds[0].revents) return false;
      if (fds[1].revents & POLLIN) {
        std::uint8_t buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
          input.insert(input.end(), buffer, buffer + n);
          return true;
        }
      }
      if (Clock::now() >= deadline) return false;
      // No program on the line: nap on the wake pipe alone, never spin.
      if (WaitForWake(
              std::min(MillisecondsUntil(deadline), static_cast<int>(kHangUpNap.count())))) {
        return false;
      }
    }
  }

  void Send(const std::uint8_t* data, std::size_t count) override {
    std::size_t sent = 0;
    while (sent < count) {
      const ssize_t n = ::write(master_, data + sent, count - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The line is full (nobody reads it): wait a little for room, else drop the rest.
      pollfd room{master_, POLLOUT, 0};
      if (::poll(&room, 1, static_cast<int>(kWriteRoomWait.count())) <= 0 ||
          !(room.revents & POLLOUT)) {
        return;
      }
    }
  }

  void Nap(Clock::time_point deadline) override { WaitForWake(MillisecondsUntil(deadline)); }

  void Wake() override {
    const std::uint8_t wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &wake, 1);
  }

 private:
  // True when woken within ms.
  bool WaitForWake(int ms) {
    pollfd wake{wake_[0], POLLIN, 0};
    return ::poll(&wake, 1, ms) > 0;
  }

  void CloseAll() {
    for (int* fd : {&master_, &wake_[0], &wake_[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  int master_ = -1;
  int wake_[2] = {-1, -1};
  std::string slave_path_;
};

}  // namespace

std::unique_ptr<MeterLine> OpenPseudoTerminalLine() {
  return std::make_unique<PseudoTerminalLine>();
}

}  // namespace ionlog

#else  // _WIN32

namespace ionlog {

std::unique_ptr<MeterLine> OpenPseudoTerminalLine() {
  throw std::runtime_error(
      "cannot start the simulated meter: Windows has no pseudo-terminals; serve a serial port "
      "(one end of a null-modem pair) instead");
}

}  // namespace ionlog

#endif  // _WIN32
