// SPDX-License-Identifier: GPL-3.0-or-later
// What a worker asks of its window. The window's host carries each request out
// on the GUI thread; the worker waits for every request except those marked
// "no wait". A test host runs them inline and records them.
//
// Calls come from the thread that runs StartWorker / StartSetCommand (the GUI
// thread) while a worker is created, and from the worker's thread afterwards:
// a host that marshals to the GUI thread must run a call from the GUI thread
// directly.
#pragma once

#include <cstdint>
#include <string>

#include "device/device_output.h"
#include "device/settings_dialog_contents.h"

namespace ionlog {

class TIonRSThread;

// Besides what the operations themselves report (DeviceOutput):
class WorkerHost : public DeviceOutput {
 public:
  // Disables what starts device operations or touches the data file and
  // suspends the grid's view updates; the first request of every creation.
  virtual void LockControls() = 0;
  // Undoes LockControls; the last request of a worker but for WorkerEnded.
  virtual void UnlockControls() = 0;
  // The notebook's progress bar at position 0, made visible.
  virtual void ShowProgress() = 0;
  // No wait. The progress bar at position 0, hidden.
  virtual void HideProgress() = 0;
  // Fills the mode/unit/channel dialog with contents and shows it modally;
  // returns when it is closed. While it is shown, the dialog starts its set
  // commands with settings_worker.StartSetCommand and keeps serving
  // RefreshSettingsDialog.
  virtual void ShowSettingsDialog(const SettingsDialogContents& contents,
                                  TIonRSThread& settings_worker) = 0;
  // Refills the open dialog with the meter's answer to a set command.
  virtual void RefreshSettingsDialog(const SettingsDialogContents& contents) = 0;
  // The port named for a new worker cannot be opened: the application ends.
  virtual void RequestApplicationEnd() = 0;
  // No wait. The worker of this id has ended; it makes no further request.
  virtual void WorkerEnded(std::uint64_t worker_id) = 0;
};

}  // namespace ionlog
