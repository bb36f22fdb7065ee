// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 serial port.
#ifdef _WIN32

#include "device/win32_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win32_text.h"

namespace ionlog {

namespace {

constexpr DWORD kBufferSize = 4096;
// How long Send may wait for the driver to take the bytes.
constexpr DWORD kWriteTimeoutMs = 2000;

std::wstring DevicePath(const std::string& name) {
  if (name.starts_with("\\\\")) return WideFromUtf8(name);
  return L"\\\\.\\" + WideFromUtf8(name);
}

// A named object per port: Windows refuses a second open of a COM port, but
// wine lets it through, so this claim keeps a second user off the line there
// too (and a second copy of the program everywhere).
HANDLE ClaimPort(const std::string& name) {
  std::wstring object = L"Local\\ionlog-serial-port-";
  for (const wchar_t c : WideFromUtf8(name)) {
    object += c == L'\\' ? L'_' : static_cast<wchar_t>(towupper(c));
  }
  const HANDLE claim = CreateMutexW(nullptr, FALSE, object.c_str());
  if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    return nullptr;
  }
  return claim;
}

// The system's text for an error code, without the trailing line break.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

SerialPortError OpenError(const std::string& name, DWORD error) {
  PortOpenFailure failure = PortOpenFailure::kOther;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      failure = PortOpenFailure::kNoSuchDevice;
      break;
    case ERROR_ACCESS_DENIED:  // what Windows answers for a port that is open elsewhere
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      failure = PortOpenFailure::kInUse;
      break;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      failure = PortOpenFailure::kNotASerialPort;
      break;
  }
  return SerialPortError(name, failure, SystemMessage(error));
}

}  // namespace

Win32SerialPort::~Win32SerialPort() { Close(); }

void Win32SerialPort::Open(const std::string& name) {
  Close();
  const HANDLE claim = ClaimPort(name);
  if (claim == nullptr) throw OpenError(name, ERROR_SHARING_VIOLATION);
  // No sharing: a second open of the port, here or in another program, fails.
  const HANDLE port = CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (port == INVALID_HANDLE_VALUE || !SetupComm(port, kBufferSize, kBufferSize) ||
      !GetCommState(port, &dcb)) {
    const DWORD error = GetLastError();
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    CloseHandle(claim);
    throw OpenError(name, error);
  }
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  SetCommState(port, &dcb);
  EscapeCommFunction(port, SETDTR);
  EscapeCommFunction(port, SETRTS);
  handle_ = port;
  port_claim_ = claim;
  read_timeout_ms_ = -1;
  last_error_ = 0;
  lost_ = false;
  Purge();
}

void Win32SerialPort::Close() {
  if (handle_ != nullptr) {
    // What was handed over still goes out (the ACK of the last notebook block);
    // only what the meter sent and nobody read is dropped.
    FlushFileBuffers(handle_);
    PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
    EscapeCommFunction(handle_, CLRDTR);
    EscapeCommFunction(handle_, CLRRTS);
    CloseHandle(handle_);
    CloseHandle(port_claim_);
    handle_ = port_claim_ = nullptr;
  }
  DropReadAhead();
}

void Win32SerialPort::Configure(int baud) {
  if (handle_ == nullptr) {
    last_error_ = ERROR_INVALID_HANDLE;
    return;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle_, &dcb)) {
    last_error_ = static_cast<int>(GetLastError());
    return;
  }
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  last_error_ = SetCommState(handle_, &dcb) ? 0 : static_cast<int>(GetLastError());
}

void Win32SerialPort::Fail(unsigned long error) {
  last_error_ = static_cast<int>(error);
  // An unplugged USB adapter's driver answers ERROR_BAD_COMMAND,
  // ERROR_DEVICE_REMOVED, ERROR_DEV_NOT_EXIST or, under other drivers and
  // wine, other errors: whatever failed, the port is opened again.
  lost_ = true;
}

void Win32SerialPort::Purge() {
  DropReadAhead();
  if (handle_ == nullptr) {
    last_error_ = ERROR_INVALID_HANDLE;
    return;
  }
  if (PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) {
    last_error_ = 0;
  } else {
    Fail(GetLastError());
  }
}

bool Win32SerialPort::SetReadTimeout(int timeout_ms) {
  timeout_ms = std::max(timeout_ms, 0);
  if (timeout_ms == read_timeout_ms_) return true;
  COMMTIMEOUTS timeouts{};
  if (timeout_ms == 0) {
    timeouts.ReadIntervalTimeout = MAXDWORD;  // at once, with what is there
  } else {
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
  }
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  if (!SetCommTimeouts(handle_, &timeouts)) {
    read_timeout_ms_ = -1;
    return false;
  }
  read_timeout_ms_ = timeout_ms;
  return true;
}

void Win32SerialPort::Send(const std::uint8_t* data, std::size_t count) {
  if (handle_ == nullptr) {
    last_error_ = ERROR_INVALID_HANDLE;
    return;
  }
  // The time-outs hold the write time-out too.
  if (read_timeout_ms_ < 0 && !SetReadTimeout(0)) {
    last_error_ = static_cast<int>(GetLastError());
    return;
  }
  std::size_t sent = 0;
  while (sent < count) {
    DWORD written = 0;
    if (!WriteFile(handle_, data + sent, static_cast<DWORD>(count - sent), &written, nullptr)) {
      Fail(GetLastError());
      return;
    }
    if (written == 0) {
      last_error_ = ERROR_TIMEOUT;
      return;
    }
    sent += written;
  }
  last_error_ = 0;
}

void Win32SerialPort::SendByte(std::uint8_t byte) { Send(&byte, 1); }

bool Win32SerialPort::FillReadAhead(Clock::time_point deadline) {
  DropReadAhead();
  if (handle_ == nullptr) {
    last_error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  const int timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  // The first byte within the time-out, then at once whatever came with it.
  DWORD first = 0;
  DWORD rest = 0;
  bool ok = SetReadTimeout(timeout_ms) && ReadFile(handle_, read_ahead_.data(), 1, &first, nullptr);
  if (ok && first > 0) {
    ok = SetReadTimeout(0) &&
         ReadFile(handle_, read_ahead_.data() + first,
                  static_cast<DWORD>(read_ahead_.size() - first), &rest, nullptr);
  }
  tail_ = first + rest;
  if (tail_ > 0) return true;
  if (ok) {
    last_error_ = ERROR_TIMEOUT;
    return false;
  }
  // The device has gone: reads now fail at once, so sleep out the time-out
  // instead of spinning.
  Fail(GetLastError());
  std::this_thread::sleep_until(deadline);
  return false;
}

void Win32SerialPort::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace ionlog

#endif  // _WIN32
