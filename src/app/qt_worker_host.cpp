#include "app/qt_worker_host.h"

#include <QMetaObject>
#include <QThread>
#include <exception>

namespace ionlog {

QtWorkerHost::QtWorkerHost(WorkerHost& gui_side, QObject& context)
    : gui_side_(gui_side), context_(context) {}

void QtWorkerHost::Run(const std::function<void()>& work) {
  if (QThread::currentThread() == context_.thread()) {
    work();
    return;
  }
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      &context_,
      [&] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void QtWorkerHost::Post(std::function<void()> work) {
  if (QThread::currentThread() == context_.thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

void QtWorkerHost::LockControls() {
  Run([this] { gui_side_.LockControls(); });
}

void QtWorkerHost::UnlockControls() {
  Run([this] { gui_side_.UnlockControls(); });
}

void QtWorkerHost::ShowStatus(const std::string& text) {
  Run([&] { gui_side_.ShowStatus(text); });
}

void QtWorkerHost::AppendMeasurement(const MeasurementRecord& record, bool show_row) {
  Run([&] { gui_side_.AppendMeasurement(record, show_row); });
}

void QtWorkerHost::ActivityIndicator(bool red) {
  Post([this, red] { gui_side_.ActivityIndicator(red); });
}

void QtWorkerHost::ShowProgress() {
  Run([this] { gui_side_.ShowProgress(); });
}

void QtWorkerHost::ProgressStep() {
  Post([this] { gui_side_.ProgressStep(); });
}

void QtWorkerHost::HideProgress() {
  Post([this] { gui_side_.HideProgress(); });
}

void QtWorkerHost::ShowMessage(const std::string& text) {
  Run([&] { gui_side_.ShowMessage(text); });
}

void QtWorkerHost::ShowSettingsDialog(const SettingsDialogContents& contents,
                                      TIonRSThread& settings_worker) {
  Run([&] { gui_side_.ShowSettingsDialog(contents, settings_worker); });
}

void QtWorkerHost::RefreshSettingsDialog(const SettingsDialogContents& contents) {
  Run([&] { gui_side_.RefreshSettingsDialog(contents); });
}

void QtWorkerHost::RequestApplicationEnd() {
  Run([this] { gui_side_.RequestApplicationEnd(); });
}

void QtWorkerHost::WorkerEnded(std::uint64_t worker_id) {
  Post([this, worker_id] { gui_side_.WorkerEnded(worker_id); });
}

}  // namespace ionlog
