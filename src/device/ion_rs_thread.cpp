// The worker's creation, its thread bodies, park/resume/stop and its end.
#include "device/ion_rs_thread.h"

#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "device/link.h"
#include "device/measurement_decoder.h"
#include "device/port_loan.h"
#include "device/serial_port.h"
#include "device/settings_dialog_contents.h"
#include "common/local_clock.h"

namespace ionlog {

namespace {

constexpr int kPassesBeforePark = 3;  // the pass counter parks or gives up above this
constexpr int kClearAttempts = 3;
constexpr int kNotebookSwitchPauseMs = 100;
constexpr int kBlocksPerProgressStep = 16;

const char kNoAck[] = "no ack.";
const char kCleared[] = " ";
const char kBaudRateError[] = "BaudRate Error";
const char kCannotOpen[] = "Error 10.12";
const char kCannotConfigure[] = "Не могу открыть ";
const char kNotAllRead[] = "Возможно не все данные считаны!";
const char kPolledNote[] = "  ";
const char kNotebookNote[] = "Блокнот ";

std::atomic<std::uint64_t> next_worker_id{1};

bool IsSetCommand(DeviceCommand command) {
  return command == DeviceCommand::SetMode || command == DeviceCommand::SetUnit ||
         command == DeviceCommand::SetChannel;
}

}  // namespace

TIonRSThread::TIonRSThread(WorkerHost& host, int baud, std::string port_name, DeviceCommand command,
                           std::uint8_t parameter, WorkerOptions options)
    : host_(host),
      baud_(baud),
      port_name_(std::move(port_name)),
      command_(command),
      options_(std::move(options)),
      id_(next_worker_id++),
      frame_(BuildCommandFrame(command, parameter)) {}

TIonRSThread::~TIonRSThread() = default;

std::shared_ptr<TIonRSThread> TIonRSThread::StartWorker(WorkerHost& host, bool start_parked,
                                                        int baud, const std::string& port_name,
                                                        DeviceCommand command,
                                                        WorkerOptions options) {
  if (IsSetCommand(command)) {
    throw std::invalid_argument("set commands start from the settings worker");
  }
  host.LockControls();
  const std::uint8_t parameter = command == DeviceCommand::ReadNotebook ? BaudCode(baud) : 0;
  std::shared_ptr<TIonRSThread> worker(
      new TIonRSThread(host, baud, port_name, command, parameter, std::move(options)));
  worker->owned_port_ = worker->options_.make_port();
  worker->port_ = worker->owned_port_.get();
  try {
    worker->port_->Open(port_name);
  } catch (const std::exception& e) {
    host.ShowMessage(std::string(kCannotOpen) + "\n" + PortOpenReason(e));
    worker->owned_port_.reset();
    host.RequestApplicationEnd();
    return nullptr;
  }
  if (!worker->ConfigurePort(baud)) {
    host.ShowMessage(kCannotConfigure + port_name);
    worker->owned_port_.reset();
    host.UnlockControls();
    return nullptr;
  }
  if (command == DeviceCommand::ReadSettings) worker->loan_ = std::make_shared<PortLoan>();
  if (command == DeviceCommand::ReadNotebook) host.ShowProgress();
  if (!worker->StartThread(start_parked && command == DeviceCommand::ReadMeasurement)) {
    host.ShowMessage(kCannotOpen);
    worker->owned_port_.reset();
    host.RequestApplicationEnd();
    return nullptr;
  }
  return worker;
}

std::shared_ptr<TIonRSThread> TIonRSThread::StartSetCommand(DeviceCommand command,
                                                            std::uint8_t parameter) {
  if (!IsSetCommand(command)) throw std::invalid_argument("not a set command");
  if (!loan_) return nullptr;
  std::shared_ptr<TIonRSThread> worker(
      new TIonRSThread(host_, baud_, port_name_, command, parameter, options_));
  if (!loan_->Enqueue(worker->id_)) return nullptr;
  worker->loan_ = loan_;
  worker->borrower_ = true;
  host_.LockControls();
  if (!worker->StartThread(false)) {
    loan_->Leave(worker->id_);
    host_.ShowMessage(kCannotOpen);
    host_.RequestApplicationEnd();
    return nullptr;
  }
  return worker;
}

bool TIonRSThread::StartThread(bool start_parked) {
  parked_ = start_parked;
  try {
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool TIonRSThread::ConfigurePort(int baud) {
  block_timeout_ms_ = NotebookBlockTimeout(baud);
  port_->Configure(baud);
  if (port_->LastError() == 0) return true;
  SetStatus(kBaudRateError);
  return false;
}

void TIonRSThread::Resume() {
  std::lock_guard lock(mutex_);
  if (!parked_) return;
  parked_ = false;
  wake_.notify_all();
}

void TIonRSThread::Stop() {
  stop_request_ = true;
  std::lock_guard lock(mutex_);
  parked_ = false;
  wake_.notify_all();
}

bool TIonRSThread::Parked() const {
  std::lock_guard lock(mutex_);
  return parked_;
}

bool TIonRSThread::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

void TIonRSThread::WaitUntilEnded() const {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return ended_; });
}

void TIonRSThread::Park() {
  std::unique_lock lock(mutex_);
  if (stop_request_) return;
  parked_ = true;
  wake_.wait(lock, [&] { return !parked_; });
}

void TIonRSThread::Run() {
  {
    // A parked start waits for its first tick.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !parked_; });
  }
  if (borrower_) port_ = &loan_->WaitForTurn(id_);
  switch (command_) {
    case DeviceCommand::ReadNotebook:
      RunNotebook();
      break;
    case DeviceCommand::ClearNotebook:
      RunClear();
      break;
    default:
      RunExchanges();
      break;
  }
  End();
}

// Polling, the settings read and the set commands: passes of handshake, request
// and reply. A pass counter above 3 parks a polling worker once more (so it
// stores four rows per five ticks) and ends the others.
void TIonRSThread::RunExchanges() {
  int passes = 0;
  bool done = false;
  while (!stop_request_ && !done) {
    if (WaitForLink(*port_, stop_request_)) {
      SendCommandFrame(*port_, frame_);
      Indicate(true);
      const bool polling = command_ == DeviceCommand::ReadMeasurement;
      const std::size_t received = ReceiveReply(
          *port_, command_, polling ? reply_.data() : settings_reply_.data(), stop_request_);
      Indicate(false);
      if (polling) {
        if (MeasurementReplyAccepted(reply_, received) &&
            !Store(DecodeMeasurement(reply_, kPolledNote, options_.separators, LocalNow()), true)) {
          return;
        }
        Park();
      } else if (SettingsReplyAccepted(settings_reply_, received)) {
        if (SettingsReplyUsable(settings_reply_)) {
          const SettingsDialogContents contents = FillSettingsDialog(settings_reply_);
          if (command_ == DeviceCommand::ReadSettings) {
            loan_->Lend(*port_);
            host_.ShowSettingsDialog(contents, *this);
            loan_->TakeBack();
          } else {
            host_.RefreshSettingsDialog(contents);
          }
        }
        done = true;
      }
    }
    if (++passes > kPassesBeforePark) {
      if (command_ == DeviceCommand::ReadMeasurement) {
        passes = 0;
        Park();
      } else {
        done = true;
      }
    }
  }
}

void TIonRSThread::RunNotebook() {
  if (!WaitForLink(*port_, stop_request_)) return;
  SendCommandFrame(*port_, frame_);
  port_->Pause(kNotebookSwitchPauseMs);
  if (!ConfigurePort(baud_)) return;
  for (int block_number = 1; block_number <= kNotebookBlockCount; ++block_number) {
    if (stop_request_) return;
    const std::size_t received = ReceiveNotebookBlock(*port_, reply_.data(), block_timeout_ms_);
    if (stop_request_) return;
    Indicate(true);
    if (!NotebookBlockAccepted(reply_, received)) {
      host_.ShowMessage(kNotAllRead);
      return;
    }
    if (NotebookBlockHasRecord(reply_) &&
        !Store(DecodeMeasurement(reply_, kNotebookNote + std::to_string(block_number),
                                 options_.separators, LocalNow()),
               false)) {
      return;
    }
    SendBlockAck(*port_);
    if (stop_request_) return;
    std::this_thread::yield();
    Indicate(false);
    if (block_number % kBlocksPerProgressStep == 0) host_.ProgressStep();
  }
}

void TIonRSThread::RunClear() {
  for (int attempt = 0; attempt < kClearAttempts; ++attempt) {
    if (!WaitForLink(*port_, stop_request_)) return;
    SendCommandFrame(*port_, frame_);
    if (ReceiveClearAck(*port_)) {
      SetStatus(kCleared);
      return;
    }
    SetStatus(kNoAck);
  }
}

void TIonRSThread::SetStatus(const std::string& text) {
  status_text_ = text;
  host_.ShowStatus(status_text_);
}

void TIonRSThread::Indicate(bool red) {
  indicator_red_ = red;
  host_.ActivityIndicator(red);
}

bool TIonRSThread::Store(const MeasurementRecord& record, bool show_row) {
  try {
    host_.AppendMeasurement(record, show_row);
    return true;
  } catch (const std::exception& error) {
    host_.ShowMessage(error.what());
    return false;
  }
}

// Whatever the outcome: the port goes back (closed by its owner, once its
// borrowers are done), the exchange indicator and the progress bar are reset,
// and the controls are unlocked.
void TIonRSThread::End() {
  if (borrower_) loan_->Leave(id_);
  owned_port_.reset();
  port_ = nullptr;
  if (indicator_red_) Indicate(false);
  host_.HideProgress();
  host_.UnlockControls();
  host_.WorkerEnded(id_);
  std::lock_guard lock(mutex_);
  ended_ = true;
  wake_.notify_all();
}

}  // namespace ionlog
