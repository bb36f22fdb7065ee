// SPDX-License-Identifier: GPL-3.0-or-later
// Carries a worker's requests over to the GUI thread as posted events, in the
// order they were made: the worker waits until a request has run, except for
// those marked "no wait". A request made on the GUI thread itself runs at once.
#pragma once

#include <QObject>
#include <functional>

#include "device/worker_host.h"

namespace ionlog {

class QtWorkerHost : public WorkerHost {
 public:
  // gui_side carries the requests out; it lives on the thread of context.
  QtWorkerHost(WorkerHost& gui_side, QObject& context);

  void LockControls() override;
  void UnlockControls() override;
  void ShowStatus(const std::string& text) override;
  void AppendMeasurement(const MeasurementRecord& record, bool show_row) override;
  void ActivityIndicator(bool red) override;
  void ShowProgress() override;
  void ProgressStep() override;
  void HideProgress() override;
  void ShowMessage(const std::string& text) override;
  void ShowSettingsDialog(const SettingsDialogContents& contents,
                          TIonRSThread& settings_worker) override;
  void RefreshSettingsDialog(const SettingsDialogContents& contents) override;
  void RequestApplicationEnd() override;
  void WorkerEnded(std::uint64_t worker_id) override;

 private:
  // Takes the requests' events on the GUI thread.
  class Receiver : public QObject {
   public:
    bool event(QEvent* event) override;
  };

  // Runs work on the GUI thread and returns when it is done; an exception it
  // throws is rethrown here.
  void Run(std::function<void()> work);
  // Queues work for the GUI thread and returns at once.
  void Post(std::function<void()> work);

  WorkerHost& gui_side_;
  Receiver receiver_;
};

}  // namespace ionlog
