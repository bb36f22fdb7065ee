// SPDX-License-Identifier: GPL-3.0-or-later
// The child process of the Windows process tests.
#include "testlib_child_process.h"

#include <stdexcept>
#include <utility>

#include "platform/win32_text.h"

namespace ionlog::test {

namespace {

// Runs the helper program that lies in this program's own folder, with its standard output on a
// pipe, and hands its text to a test by line or as a whole. Both readers share pending_, which
// holds what was read beyond the last line handed out, so ReadAll after ReadLine loses nothing.
// The destructor ends a child that still runs, so a test that stops early leaves none behind.
std::wstring ChildProgram() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"windows_storage_child.exe";
}

}  // namespace

ChildProcess::ChildProcess(const std::string& mode, const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!CreatePipe(&output_, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
  // CreatePipe made both ends inheritable; the child is to have only the write end.
  SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring command = L"\"" + ChildProgram() + L"\" " + WideFromUtf8(mode) + L" \"" +
                         WideFromUtf8(path) + L"\"";
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  // While this copy of the write end stays open, ReadFile would never see the pipe end after the
  // child is gone.
  CloseHandle(write_end);
  if (!started) throw std::runtime_error("CreateProcessW failed");
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    Kill();
    CloseHandle(process_);
  }
  CloseHandle(output_);
}

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    // With "a\nb" pending, line becomes "a" and "b" waits for the next call.
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    char buffer[256];
    DWORD read = 0;
    // An unfinished last line is not reported here; it stays in pending_, where ReadAll finds it.
    if (!ReadFile(output_, buffer, sizeof buffer, &read, nullptr) || read == 0) return false;
    pending_.append(buffer, read);
  }
}

std::string ChildProcess::ReadAll() {
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(output_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    pending_.append(buffer, read);
  }
  return std::exchange(pending_, {});
}

void ChildProcess::Kill() {
  TerminateProcess(process_, 9);
  // TerminateProcess only begins the end, so wait until it is complete. For a child that has
  // already ended the wait returns at once.
  WaitForSingleObject(process_, INFINITE);
}

DWORD ChildProcess::Wait() {
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

}  // namespace ionlog::test
