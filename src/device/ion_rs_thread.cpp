// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's creation, its thread bodies, park/resume/stop and its end.
#include "device/ion_rs_thread.h"

#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "device/device_operations.h"
#include "device/link_health.h"
#include "device/port_loan.h"
#include "device/stable_port_link.h"

namespace ionlog {

namespace {

constexpr int kPassesBeforePark = 3;  // the pass counter parks again above this
// Ticks without a handshake after which the port is closed and opened again:
// the handle of an adapter unplugged and plugged back may stay silent without
// an error (as on Windows) while the device behind its name answers again.
constexpr int kSilentTicksBeforeReopen = 2;

const char kCannotOpen[] = "Error 10.12";
const char kCannotConfigure[] = "Не могу открыть ";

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
      parameter_(parameter) {}

TIonRSThread::~TIonRSThread() = default;

std::shared_ptr<TIonRSThread> TIonRSThread::StartWorker(WorkerHost& host, bool start_parked,
                                                        int baud, const std::string& port_name,
                                                        DeviceCommand command,
                                                        WorkerOptions options) {
  if (IsSetCommand(command)) {
    throw std::invalid_argument("set commands start from the settings worker");
  }
  host.LockControls();
  std::shared_ptr<TIonRSThread> worker(
      new TIonRSThread(host, baud, port_name, command, 0, std::move(options)));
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
  if (!ConfigureLine(*worker->port_, baud, host)) {
    host.ShowMessage(kCannotConfigure + port_name);
    worker->owned_port_.reset();
    host.UnlockControls();
    return nullptr;
  }
  if (command == DeviceCommand::ReadMeasurement) worker->stable_link_ = StablePortLink(port_name);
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
    case DeviceCommand::ReadMeasurement:
      RunPolling();
      break;
    case DeviceCommand::ReadNotebook:
      downloaded_ = DownloadNotebook(*port_, baud_, stop_request_, host_, options_.separators);
      // How much came is the download's last word, unless the meter never answered.
      if (downloaded_.outcome != NotebookOutcome::kNoLink) {
        host_.ShowStatus(std::to_string(downloaded_.blocks_read) + " blocks read, " +
                         std::to_string(downloaded_.rows_stored) + " rows stored");
      }
      break;
    case DeviceCommand::ClearNotebook:
      ClearNotebook(*port_, stop_request_, host_);
      break;
    default:
      RunSettings();
      break;
  }
  End();
}

// A pass that got the meter's link parks until the next tick; the pass counter
// above 3 parks once more, so four rows are stored per five ticks. A tick that
// stored nothing says why on panel 1, until the next stored row clears it. A
// port that failed is released and opened again at each later tick; one that
// stayed silent for kSilentTicksBeforeReopen ticks is opened again at the next.
void TIonRSThread::RunPolling() {
  int passes = 0;
  int silent_ticks = 0;
  LinkHealth health;
  const auto end_tick = [&](PassOutcome last_pass) {
    if (const auto text = health.Parking(last_pass)) host_.ShowStatus(*text);
    silent_ticks = last_pass == PassOutcome::kNoLink ? silent_ticks + 1 : 0;
    if (silent_ticks >= kSilentTicksBeforeReopen) {
      silent_ticks = 0;
      ReleasePort();
    }
    Park();
  };
  while (!stop_request_) {
    const PassResult pass = PassOverAnyPort();
    if (pass.outcome == PassOutcome::kNotStored) return;
    for (const std::string& text : health.PassEnded(pass)) host_.ShowStatus(text);
    if (pass.outcome != PassOutcome::kNoLink) end_tick(pass.outcome);
    // Ticks without a port do not count towards the extra park.
    if (pass.outcome != PassOutcome::kPortLost && ++passes > kPassesBeforePark) {
      passes = 0;
      end_tick(pass.outcome);
    }
  }
}

PassResult TIonRSThread::PassOverAnyPort() {
  if (port_ != nullptr) {
    const PassResult pass = PollPass(*port_, stop_request_, host_, options_.separators);
    if (pass.outcome != PassOutcome::kPortLost) return pass;
    ReleasePort();
  }
  // Perhaps the port is back already (under its link); if not, the next tick tries again.
  if (stop_request_) return {PassOutcome::kStopped};
  if (!ReopenPort()) return {PassOutcome::kPortLost};
  const PassResult pass = PollPass(*port_, stop_request_, host_, options_.separators);
  if (pass.outcome == PassOutcome::kPortLost) ReleasePort();
  return pass;
}

bool TIonRSThread::ReopenPort() {
  for (const std::string& name : {stable_link_, port_name_}) {
    if (name.empty()) continue;
    std::unique_ptr<SerialPort> port = options_.make_port();
    try {
      port->Open(name);
    } catch (const std::exception&) {
      continue;
    }
    port->Configure(baud_);
    if (port->LastError() != 0) continue;
    owned_port_ = std::move(port);
    port_ = owned_port_.get();
    return true;
  }
  return false;
}

void TIonRSThread::ReleasePort() {
  owned_port_.reset();
  port_ = nullptr;
}

// The settings read lends its port to the set commands of its dialog while the
// dialog is shown; a set command refreshes the dialog.
void TIonRSThread::RunSettings() {
  const SettingsResult result =
      ExchangeSettings(*port_, command_, parameter_, stop_request_, host_);
  if (result.outcome != SettingsOutcome::kRead) return;
  if (command_ == DeviceCommand::ReadSettings) {
    loan_->Lend(*port_);
    host_.ShowSettingsDialog(*result.contents, *this);
    loan_->TakeBack();
  } else {
    host_.RefreshSettingsDialog(*result.contents);
  }
}

// Whatever the outcome: the port goes back (closed by its owner, once its
// borrowers are done), the exchange indicator and the progress bar are reset,
// and the controls are unlocked.
void TIonRSThread::End() {
  if (borrower_) loan_->Leave(id_);
  ReleasePort();
  host_.HideProgress();
  host_.UnlockControls();
  host_.WorkerEnded(id_);
  std::lock_guard lock(mutex_);
  ended_ = true;
  wake_.notify_all();
}

}  // namespace ionlog
