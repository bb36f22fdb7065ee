// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the window tests: prompts that record what the window asks
// and answer in the user's place.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "app/main_form.h"
#include "device/sim/simulated_meter.h"
#include "support/files.h"
#include "support/qt/application.h"

namespace ionlog::test {

// What the window showed, and the answers it will get.
struct PromptLog {
  std::vector<QString> informed;
  std::vector<QString> hints;
  std::vector<QString> errors;
  std::vector<QString> questions;
  std::deque<bool> answers;          // for confirm; OK when empty
  std::deque<QString> chosen_files;  // for the file dialogs; cancel when empty
  std::deque<int> chosen_filters;    // the save dialog's entry (from 1); kept when empty
  std::vector<QString> reason_requests;  // the changes a reason was asked for
  std::deque<QString> reasons;           // the reasons given; none (cancel) when empty
  std::vector<QString> password_questions;  // the broker's password asked for; none given
  std::vector<FileDialogRequest> file_requests;
  std::function<void(QDialog&)> dialog_script;  // runs while a dialog "is shown"
  int end_requests = 0;
};

// Options for a window whose settings file lives in folder and whose prompts
// and application end go to log.
MainFormOptions TestOptions(const TempDir& folder, PromptLog& log);
// The same with the simulated meter's line as the only port.
MainFormOptions MeterOptions(const TempDir& folder, PromptLog& log, const SimulatedMeter& meter);

// Before the application is made: the offscreen platform with one screen of
// width x height pixels, shown at `scale` (QT_SCALE_FACTOR). Returns true, for
// a static initializer of the test program.
bool UseOffscreenScreen(int width, int height, int scale = 1);

// Waits until every worker of the window has ended, then runs the requests the
// workers queued before their end (unlock, status, progress, dropping the
// current worker).
bool WaitUntilIdle(TMainForm& form);

}  // namespace ionlog::test
