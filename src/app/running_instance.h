// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user and settings file: a second start brings the running
// window to the front and ends, instead of opening a second window that could
// not write the data file the first one holds.
#pragma once

#include <QString>
#include <memory>
#include <string>

class QWidget;

namespace ionlog {

class RunningInstance {
 public:
  // Looks for a window of the same account and settings file; when there is
  // none, this start becomes the one a later start hands over to.
  explicit RunningInstance(const std::string& settings_path);
  ~RunningInstance();
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;
  // Whether another window runs for the same account and settings file; it
  // has been brought to the front, and this start should end.
  bool HandedOver() const { return handed_over_; }
  // The window a later start brings to the front.
  void Serve(QWidget& window);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool handed_over_ = false;
};

// The key both starts agree on: from the account and the settings file's
// absolute path, so other users and other settings folders run windows of
// their own.
QString RunningInstanceKey(const std::string& settings_path);
// Where a later start finds the first: the local socket's path, in the
// account's own runtime folder that no other user may write (Linux); the
// name of the session's object (Windows).
QString RunningInstanceName(const std::string& settings_path);

// Shows window restored if it was minimised, above the others, active.
void BringToFront(QWidget& window);

}  // namespace ionlog
