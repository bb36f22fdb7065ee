// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_worker_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ionlog {
namespace {

QEvent::Type RequestEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// One request on its way to the GUI thread. For a request the worker waits
// for, done is fulfilled once it has run (with what it threw), or when the
// event is dropped unrun (its receiver went away), so that the worker goes on.
class RequestEvent : public QEvent {
 public:
  RequestEvent(std::function<void()> work, bool waited)
      : QEvent(RequestEventType()), work_(std::move(work)) {
    if (waited) done_.emplace();
  }
  ~RequestEvent() override {
    if (done_ && !carried_) done_->set_value();
  }

  std::future<void> Done() { return done_->get_future(); }

  void Carry() {
    carried_ = true;
    if (!done_) {
      work_();
      return;
    }
    try {
      work_();
      done_->set_value();
    } catch (...) {
      done_->set_exception(std::current_exception());
    }
  }

 private:
  std::function<void()> work_;
  std::optional<std::promise<void>> done_;
  bool carried_ = false;
};

// Qt's event queue orders the hand-off between the threads with its own locks,
// which ThreadSanitizer cannot see inside a Qt built without it. These tell it
// of the order: what a worker did before HandOver(receiver) happens before
// what the GUI thread does after TakeOver(receiver). Without the sanitizer
// they do nothing.
void HandOver([[maybe_unused]] QObject* receiver) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(receiver);
#endif
}

void TakeOver([[maybe_unused]] QObject* receiver) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(receiver);
#endif
}

}  // namespace

bool QtWorkerHost::Receiver::event(QEvent* event) {
  TakeOver(this);
  if (event->type() != RequestEventType()) return QObject::event(event);
  static_cast<RequestEvent*>(event)->Carry();
  return true;
}

QtWorkerHost::QtWorkerHost(WorkerHost& gui_side, QObject& context) : gui_side_(gui_side) {
  receiver_.moveToThread(context.thread());
}

void QtWorkerHost::Run(std::function<void()> work) {
  if (QThread::currentThread() == receiver_.thread()) {
    work();
    return;
  }
  auto event = std::make_unique<RequestEvent>(std::move(work), true);
  std::future<void> done = event->Done();
  HandOver(&receiver_);
  QCoreApplication::postEvent(&receiver_, event.release());
  done.get();
}

void QtWorkerHost::Post(std::function<void()> work) {
  if (QThread::currentThread() == receiver_.thread()) {
    work();
    return;
  }
  auto event = std::make_unique<RequestEvent>(std::move(work), false);
  HandOver(&receiver_);
  QCoreApplication::postEvent(&receiver_, event.release());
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
