// SPDX-License-Identifier: GPL-3.0-or-later
// The worker that carries out one device operation on its own thread: polling
// the current measurement, reading the settings into the dialog, the set
// commands, the notebook download and clear. It reaches the window only
// through its WorkerHost.
//
// Lifetime: StartWorker returns a shared reference; the running thread holds
// one of its own until its last host request (WorkerEnded) is done. A holder
// may keep calling Resume, Stop, Parked and Ended on a worker that has ended:
// they do nothing (Parked and Ended answer false and true), and the window
// drops its reference when WorkerEnded names the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device/command_frame.h"
#include "device/device_operations.h"
#include "device/locale_separators.h"
#include "device/serial_port.h"
#include "device/worker_host.h"

namespace ionlog {

class PortLoan;

using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

// What the workers of a window share besides their host.
struct WorkerOptions {
  LocaleSeparators separators;  // for VALUE, T and the times of each row
  SerialPortFactory make_port = MakeSerialPort;
};

class TIonRSThread : public std::enable_shared_from_this<TIonRSThread> {
 public:
  // On the GUI thread: locks the controls, opens and configures the named port
  // and starts the worker for ReadMeasurement, ReadSettings, ReadNotebook or
  // ClearNotebook (set commands: StartSetCommand). Only ReadMeasurement starts
  // parked. Returns nullptr when no worker was started: the port could not be
  // opened ("Error 10.12" and a line with the reason, then RequestApplicationEnd) or configured
  // ("BaudRate Error", "Не могу открыть " + port, then UnlockControls).
  static std::shared_ptr<TIonRSThread> StartWorker(WorkerHost& host, bool start_parked, int baud,
                                                   const std::string& port_name,
                                                   DeviceCommand command,
                                                   WorkerOptions options = {});

  // On the GUI thread, while this ReadSettings worker's dialog is shown: starts
  // SetMode, SetUnit or SetChannel with parameter on this worker's port. Set
  // commands started while another one runs wait for it, in the order started.
  // Returns nullptr (and asks nothing of the host) when no dialog is shown.
  std::shared_ptr<TIonRSThread> StartSetCommand(DeviceCommand command, std::uint8_t parameter);

  // Releases the worker if it is parked; otherwise does nothing.
  void Resume();
  // Sets the stop request, then releases the worker if it is parked. The worker
  // makes no further exchange and ends.
  void Stop();
  bool Parked() const;
  // Whether the worker has made its last host request.
  bool Ended() const;
  // Blocks until Ended. Only for callers whose host does not need the calling
  // thread to carry out the worker's requests (command line, tests).
  void WaitUntilEnded() const;

  std::uint64_t Id() const { return id_; }
  // What a ReadNotebook worker's download came to; for a caller that saw it end.
  NotebookResult Downloaded() const { return downloaded_; }

  TIonRSThread(const TIonRSThread&) = delete;
  TIonRSThread& operator=(const TIonRSThread&) = delete;
  ~TIonRSThread();

 private:
  TIonRSThread(WorkerHost& host, int baud, std::string port_name, DeviceCommand command,
               std::uint8_t parameter, WorkerOptions options);

  // Starts the thread; false (and nothing started) when the system refuses.
  bool StartThread(bool start_parked);
  void Run();
  void RunPolling();
  // A poll pass; a port found lost is released and opened again for one more pass.
  PassResult PassOverAnyPort();
  // Opens the port again after it was lost, under its stable link or its name.
  bool ReopenPort();
  void ReleasePort();
  void RunSettings();
  // Waits until Resume or Stop; returns at once once a stop was requested.
  void Park();
  void End();

  WorkerHost& host_;
  const int baud_;
  const std::string port_name_;
  const DeviceCommand command_;
  const WorkerOptions options_;
  const std::uint64_t id_;
  const std::uint8_t parameter_;  // of a set command
  std::string stable_link_;       // polling: the port's link that survives a re-plug
  NotebookResult downloaded_{NotebookOutcome::kStopped};

  std::unique_ptr<SerialPort> owned_port_;
  SerialPort* port_ = nullptr;  // the owned port, or a set command's borrowed one
  // ReadSettings: lent to its set commands; a set command: the loan it borrows from.
  std::shared_ptr<PortLoan> loan_;
  bool borrower_ = false;  // a set command queued on loan_

  std::atomic<bool> stop_request_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  bool parked_ = false;
  bool ended_ = false;
};

}  // namespace ionlog
