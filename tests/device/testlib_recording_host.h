// SPDX-License-Identifier: GPL-3.0-or-later
// A worker host that carries every request out inline and records it, so that
// a test can wait for a request and check their order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/worker_host.h"

namespace ionlog::testing {

class RecordingHost : public WorkerHost {
 public:
  // Requests as "LockControls", "ShowStatus no ack.", "Append  " (the note),
  // "Indicator red" / "Indicator normal", "ProgressStep", "ShowMessage <text>",
  // "ShowSettingsDialog", "RefreshSettingsDialog", "WorkerEnded" ...
  std::vector<std::string> Requests() const;
  std::vector<MeasurementRecord> Records() const;
  std::vector<SettingsDialogContents> Dialogs() const;  // shown and refreshed, in order
  int Count(const std::string& request) const;
  // Waits (up to a generous deadline) until request has been made count times.
  bool WaitFor(const std::string& request, int count = 1,
               std::chrono::seconds within = std::chrono::seconds(30)) const;

  // Run inside the request, on the worker's thread; may throw.
  std::function<void(const MeasurementRecord&)> on_append;
  std::function<void(TIonRSThread& settings_worker)> on_settings_dialog;

  void LockControls() override { Record("LockControls"); }
  void UnlockControls() override { Record("UnlockControls"); }
  void ShowStatus(const std::string& text) override { Record("ShowStatus " + text); }
  void AppendMeasurement(const MeasurementRecord& record, bool show_row) override;
  void ActivityIndicator(bool red) override { Record(red ? "Indicator red" : "Indicator normal"); }
  void ShowProgress() override { Record("ShowProgress"); }
  void ProgressStep() override { Record("ProgressStep"); }
  void HideProgress() override { Record("HideProgress"); }
  void ShowMessage(const std::string& text) override { Record("ShowMessage " + text); }
  void ShowSettingsDialog(const SettingsDialogContents& contents,
                          TIonRSThread& settings_worker) override;
  void RefreshSettingsDialog(const SettingsDialogContents& contents) override;
  void RequestApplicationEnd() override { Record("RequestApplicationEnd"); }
  void WorkerEnded(std::uint64_t) override { Record("WorkerEnded"); }

 private:
  void Record(const std::string& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> requests_;
  std::vector<MeasurementRecord> records_;
  std::vector<SettingsDialogContents> dialogs_;
};

}  // namespace ionlog::testing
