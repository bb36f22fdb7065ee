// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ion meter: the instrument's side of the line protocol on the
// master side of a pseudo-terminal (or on a serial port of its own, or on a
// line inside the process), run by a thread of its own. The program opens
// SlavePath() like any serial port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/local_clock.h"
#include "device/command_frame.h"
#include "device/sim/meter_frames.h"
#include "device/sim/meter_line.h"
#include "device/sim/meter_state.h"

namespace ionlog {

struct SimFaults {
  bool silent = false;           // sends nothing at all (a meter switched off)
  bool bad_reply_crc = false;    // every reply and notebook block
  int bad_record_crc_block = 0;  // this notebook block (from 1) has a bad RecordCrc; 0: none
  int notebook_stop_after = -1;  // the download stops after this many blocks; -1: all 512
  bool syn_burst = false;        // SYNs come three at a time, a few ms apart
  bool noise = false;            // stray bytes between SYNs
  bool nan_value = false;        // in measurements and notebook records
  bool nan_temperature = false;
  bool invalid_date = false;  // month 13 in measurements and notebook records
  bool no_clear_ack = false;  // clears the notebook but sends no ACK
};

struct SimOptions {
  MeterState state = DemoMeterState(24, LocalNow());
  // One SYN per interval while idle; the program wants more than ten 20 ms
  // reads and at most 89 between two SYNs, and a first SYN within 900 ms.
  std::chrono::milliseconds syn_interval{300};
  std::chrono::milliseconds reply_delay{10};    // from a request to its reply
  std::chrono::milliseconds ack_timeout{1000};  // a notebook download ends without an ACK
  std::chrono::milliseconds clear_delay{500};   // erasing the notebook, before the ACK
  bool wire_pacing = false;  // bytes leave one by one at 9600 baud (about 1.04 ms each)
  bool live_values = false;  // value and temperature wander a little, for a demo
  std::function<LocalDateTime()> clock = LocalNow;  // the meter's clock
  SimFaults faults;
  // Serve this serial port (one end of a null-modem pair) instead of a new
  // pseudo-terminal; Windows has only this way.
  std::string port;
};

class SimulatedMeter {
 public:
  // Opens its line and starts the meter. Throws std::runtime_error.
  explicit SimulatedMeter(SimOptions options);
  // Serves the line given (options.port unused).
  SimulatedMeter(SimOptions options, std::unique_ptr<MeterLine> line);
  SimulatedMeter(const SimulatedMeter&) = delete;
  SimulatedMeter& operator=(const SimulatedMeter&) = delete;
  ~SimulatedMeter();

  // The terminal (or port) to open as the serial port.
  const std::string& SlavePath() const { return slave_path_; }

  // Ends the meter and closes its line: to the program the device vanishes.
  void Stop();

  MeterState State() const;
  // Every well-formed request received, in order.
  std::vector<CommandFrame> Requests() const;
  // ACK bytes received during notebook downloads.
  int AcksReceived() const;

 private:
  using Clock = std::chrono::steady_clock;

  void Run();
  // Waits until input arrived or deadline passed; false on stop.
  bool WaitForInput(Clock::time_point deadline);
  void Write(const std::uint8_t* data, std::size_t count);
  void SendNoise();
  // Takes the next well-formed request out of the received bytes, if any.
  bool NextRequest(CommandFrame& frame);
  void Handle(const CommandFrame& frame);
  void SendNotebook();
  MeterReading LiveReading();
  FrameFaults Faults() const;
  bool Stopping() const { return stopping_.load(); }

  SimOptions options_;
  std::unique_ptr<MeterLine> line_;
  std::string slave_path_;
  std::deque<std::uint8_t> input_;
  std::mt19937 random_{12345};
  float drift_ = 0;  // live value offset, as a fraction
  float temperature_drift_ = 0;

  mutable std::mutex mutex_;  // guards state_, requests_, acks_
  MeterState state_;
  std::vector<CommandFrame> requests_;
  int acks_ = 0;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ionlog
