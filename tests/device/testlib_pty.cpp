// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-driven pseudo-terminal of the device tests.
#include "testlib_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace ionlog::testing {

// Plays the far end of a serial line through the master side of a pseudo-terminal, while the code
// under test opens the slave path. The constructor makes the pair and sets it raw, Write and Read
// move bytes over the master descriptor, and CloseMaster ends the line, at the latest in the
// destructor.
PtyPeer::PtyPeer() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("cannot make a pseudo-terminal");
  }
  // Without raw mode the terminal would echo bytes and translate line ends, which would spoil
  // binary frames.
  termios tio{};
  ::tcgetattr(master_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(master_, TCSANOW, &tio);
  // ptsname returns a static buffer that a later call may overwrite, so the string keeps a copy.
  slave_path_ = ::ptsname(master_);
}

PtyPeer::~PtyPeer() { CloseMaster(); }

void PtyPeer::Write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the data, so the next round goes on from done.
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) throw std::runtime_error("pseudo-terminal write failed");
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> PtyPeer::Read(std::size_t count, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < count) {
    // Worked out afresh from the fixed deadline, so bytes that trickle in cannot lengthen the
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{master_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t buffer[256];
    // Never asks for more than is still wanted; surplus bytes stay queued for the next Read.
    const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;  // the slave side has been closed
    }
  }
  return bytes;
}

void PtyPeer::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // The -1 lets the destructor call this again after a test has already closed the line.
  master_ = -1;
}

std::chrono::nanoseconds ProcessCpuTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace ionlog::testing
