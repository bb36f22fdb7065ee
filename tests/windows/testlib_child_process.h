// SPDX-License-Identifier: GPL-3.0-or-later
// Starting windows_storage_child (beside this test program) with a pipe on its
// standard output.
#pragma once

#include <windows.h>

#include <string>

namespace ionlog::test {

class ChildProcess {
 public:
  // Runs "windows_storage_child MODE PATH".
  ChildProcess(const std::string& mode, const std::string& path);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child printed, without its end; false once it ended.
  bool ReadLine(std::string& line);
  // Everything the child prints until it ends.
  std::string ReadAll();
  // Ends the child at once, as the task manager does.
  void Kill();
  // Waits for the end; the exit code.
  DWORD Wait();

 private:
  HANDLE process_ = nullptr;
  HANDLE output_ = nullptr;
  std::string pending_;
};

}  // namespace ionlog::test
