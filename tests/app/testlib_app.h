// Shared pieces of the window tests: the Qt application, a scratch folder, and
// prompts that record what the window asks and answer in the user's place.
#pragma once

#include <QApplication>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"

namespace ionlog::test {

// The one QApplication of the test program (offscreen).
QApplication& TestApplication();

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// What the window showed, and the answers it will get.
struct PromptLog {
  std::vector<QString> informed;
  std::vector<QString> errors;
  std::vector<QString> questions;
  std::deque<bool> answers;          // for confirm; OK when empty
  std::deque<QString> chosen_files;  // for the file dialogs; cancel when empty
  std::vector<FileDialogRequest> file_requests;
  std::function<void(QDialog&)> dialog_script;  // runs while a dialog "is shown"
  int end_requests = 0;
};

// Options for a window whose settings file lives in folder and whose prompts
// and application end go to log.
MainFormOptions TestOptions(const ScratchFolder& folder, PromptLog& log);

// Processes events until done() holds or the deadline passes; returns done().
bool WaitFor(const std::function<bool()>& done, int deadline_ms = 20000);

}  // namespace ionlog::test
