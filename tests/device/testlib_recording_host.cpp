// SPDX-License-Identifier: GPL-3.0-or-later
// The recording worker host.
#include "testlib_recording_host.h"

#include <algorithm>

namespace ionlog::testing {

// Turns a worker's requests into strings in one ordered list and wakes the tests that wait for
// them. Handlers with contents store those first and pass the string to Record last, so a test
// that has waited for the string also finds the contents. One mutex guards the three lists between
// the worker's and the test's threads, and the readers return copies.
void RecordingHost::Record(const std::string& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  changed_.notify_all();
}

void RecordingHost::AppendMeasurement(const MeasurementRecord& record, bool show_row) {
  // Runs first and without the lock: if it throws, neither the record nor the request is stored,
  // and it may itself call this host.
  if (on_append) on_append(record);
  {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
  }
  Record(std::string(show_row ? "Append shown " : "Append ") + record.note);
}

void RecordingHost::ShowSettingsDialog(const SettingsDialogContents& contents,
                                       TIonRSThread& settings_worker) {
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(contents);
  }
  // Requests made by the hook land between this entry and the closing one.
  Record("ShowSettingsDialog");
  if (on_settings_dialog) on_settings_dialog(settings_worker);
  Record("SettingsDialogClosed");
}

void RecordingHost::RefreshSettingsDialog(const SettingsDialogContents& contents) {
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(contents);
  }
  Record("RefreshSettingsDialog");
}

std::vector<std::string> RecordingHost::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<MeasurementRecord> RecordingHost::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<SettingsDialogContents> RecordingHost::Dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

int RecordingHost::Count(const std::string& request) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), request));
}

bool RecordingHost::WaitFor(const std::string& request, int count,
                            std::chrono::seconds within) const {
  std::unique_lock lock(mutex_);
  // The count covers the host's whole life, so a request made before the call satisfies the wait
  // at once.
  return changed_.wait_for(lock, within, [&] {
    return std::count(requests_.begin(), requests_.end(), request) >= count;
  });
}

}  // namespace ionlog::testing
