// SPDX-License-Identifier: GPL-3.0-or-later
// The termios serial port.
#ifndef _WIN32

#include "device/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace ionlog {

namespace {

// How long Send may wait for room in the driver's queue.
constexpr std::chrono::milliseconds kWriteTimeout{2000};

std::string DevicePath(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  return "/dev/" + name;
}

bool BaudSpeed(int baud, speed_t& speed) {
  static constexpr std::pair<int, speed_t> kSpeeds[] = {
      {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200},
      {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
  for (const auto& [rate, code] : kSpeeds) {
    if (rate == baud) {
      speed = code;
      return true;
    }
  }
  return false;
}

// Milliseconds left until deadline, rounded up so a wait never ends early.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// The failure to open name with the system's error code, sorted for the operator.
SerialPortError OpenError(const std::string& name, int error) {
  PortOpenFailure failure = PortOpenFailure::kOther;
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      failure = PortOpenFailure::kNoSuchDevice;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      failure = PortOpenFailure::kPermissionDenied;
      break;
    case EBUSY:
      failure = PortOpenFailure::kInUse;
      break;
    case ENOTTY:
    case EISDIR:
      failure = PortOpenFailure::kNotASerialPort;
      break;
  }
  return SerialPortError(name, failure, std::strerror(error));
}

}  // namespace

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::Open(const std::string& name) {
  Close();
  OpenDevice(name, DevicePath(name));
}

void PosixSerialPort::OpenDevice(const std::string& name, const std::string& path) {
  // An empty name (no port listed) names no device rather than the folder /dev.
  if (name.empty()) throw OpenError(name, ENOENT);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EBUSY) {
    // Only the terminal's exclusive flag makes the open itself busy; a
    // program of ours holding the line shows as the lock below.
    throw SerialPortError(name, PortOpenFailure::kExclusiveFlag, std::strerror(EBUSY));
  }
  if (fd < 0) throw OpenError(name, errno);
  auto fail = [&](int error) {
    ::close(fd);
    throw OpenError(name, error);
  };
  if (!::isatty(fd)) fail(ENOTTY);
  // The lock keeps a second program off the line, root included, and goes with
  // the descriptor however its holder ends. The terminal's exclusive flag is not
  // used: it outlives a program killed while another process holds the terminal
  // open, and then refuses every later open. One left behind that way is
  // cleared here, since the lock says nobody uses the line.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail(EBUSY);
  ::ioctl(fd, TIOCNXCL);
  const int lines = TIOCM_DTR | TIOCM_RTS;
  // A pseudo-terminal has no modem lines and answers ENOTTY or EINVAL.
  if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) fail(errno);
  fd_ = fd;
  last_error_ = 0;
  lost_ = false;
  Purge();
}

void PosixSerialPort::Close() {
  if (fd_ >= 0) {
    // What was handed over still goes out (the ACK of the last notebook block);
    // only what the meter sent and nobody read is dropped.
    ::tcdrain(fd_);
    ::tcflush(fd_, TCIFLUSH);
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &lines);
    ::close(fd_);
    fd_ = -1;
  }
  DropReadAhead();
}

void PosixSerialPort::Configure(int baud) {
  speed_t speed;
  termios tio{};
  if (fd_ < 0) {
    last_error_ = EBADF;
  } else if (!BaudSpeed(baud, speed)) {
    last_error_ = EINVAL;
  } else if (::tcgetattr(fd_, &tio) != 0) {
    last_error_ = errno;
  } else {
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    last_error_ = ::tcsetattr(fd_, TCSANOW, &tio) == 0 ? 0 : errno;
  }
}

void PosixSerialPort::Purge() {
  DropReadAhead();
  if (fd_ < 0) {
    last_error_ = EBADF;
    return;
  }
  if (::tcflush(fd_, TCIOFLUSH) == 0) {
    last_error_ = 0;
  } else {
    Fail(errno);
  }
}

void PosixSerialPort::Fail(int error) {
  last_error_ = error;
  // EIO, ENXIO, ENODEV of an unplugged adapter, or any other: the port is opened again.
  lost_ = true;
}

void PosixSerialPort::Send(const std::uint8_t* data, std::size_t count) {
  if (fd_ < 0) {
    last_error_ = EBADF;
    return;
  }
  const auto deadline = Clock::now() + kWriteTimeout;
  std::size_t sent = 0;
  while (sent < count) {
    const ssize_t n = ::write(fd_, data + sent, count - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail(errno);
      return;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    const int ms = RemainingMs(deadline);
    if (ms == 0) {
      last_error_ = ETIMEDOUT;
      return;
    }
    if (::poll(&pfd, 1, ms) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      Fail(EIO);
      return;
    }
  }
  last_error_ = 0;
}

void PosixSerialPort::SendByte(std::uint8_t byte) { Send(&byte, 1); }

bool PosixSerialPort::FillReadAhead(Clock::time_point deadline) {
  DropReadAhead();
  if (fd_ < 0) {
    last_error_ = EBADF;
    return false;
  }
  for (;;) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      last_error_ = ETIMEDOUT;
      return false;
    }
    if (ready > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = ::read(fd_, read_ahead_.data(), read_ahead_.size());
      if (n > 0) {
        tail_ = static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    }
    // The device has gone (hang-up, read() of 0, EIO): poll() and read() now
    // return at once, so sleep out the time-out instead of spinning.
    Fail(EIO);
    std::this_thread::sleep_until(deadline);
    return false;
  }
}

void PosixSerialPort::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace ionlog

#endif  // _WIN32
