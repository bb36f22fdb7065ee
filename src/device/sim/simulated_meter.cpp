// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated meter's thread: SYN pacing while idle, one reply per request,
// the notebook download paced by the program's ACKs.
#include "device/sim/simulated_meter.h"

#include <algorithm>
#include <utility>

#include "device/link.h"

namespace ionlog {

namespace {

// Ten bits (start, eight data, stop) at 9600 baud.
constexpr std::chrono::microseconds kByteTimeAt9600{1042};
// A SYN burst: far quicker than the ten 20 ms reads the program wants between SYNs.
constexpr std::chrono::milliseconds kBurstInterval{10};

std::unique_ptr<MeterLine> OpenLine(const SimOptions& options) {
  return options.port.empty() ? OpenPseudoTerminalLine() : OpenSerialPortLine(options.port);
}

}  // namespace

// The options are copied rather than moved, because the order in which the two arguments are
// evaluated is unspecified and OpenLine() still has to read the port name. If opening throws, no
// thread has been started.
SimulatedMeter::SimulatedMeter(SimOptions options) : SimulatedMeter(options, OpenLine(options)) {}

SimulatedMeter::SimulatedMeter(SimOptions options, std::unique_ptr<MeterLine> line)
    : options_(std::move(options)), line_(std::move(line)), state_(options_.state) {
  // Both lists are cut to what the protocol can carry. No lock is needed, as the thread does not
  // exist yet.
  if (state_.modes.size() > settings_reply::kMaxModes) {
    state_.modes.resize(settings_reply::kMaxModes);
  }
  if (state_.notebook.size() > kMaxNotebookRecords) state_.notebook.resize(kMaxNotebookRecords);
  // A copy of the name, so that SlavePath() stays valid after Stop() has destroyed the line.
  slave_path_ = line_->PortName();
  // Started last, because Run() uses the members set up above at once.
  thread_ = std::thread([this] { Run(); });
}

SimulatedMeter::~SimulatedMeter() { Stop(); }

// The flag is set before Wake(), so a thread released from its wait finds it and leaves. The line
// is destroyed only after the join, since the thread uses it until then. A second call, such as
// the destructor's after an explicit Stop(), skips the join.
void SimulatedMeter::Stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    line_->Wake();
    thread_.join();
  }
  line_.reset();
}

// Returns a snapshot taken under the lock. The mutex is not recursive, so a caller must not hold
// it already; Handle() closes its locked blocks before it gets here.
MeterState SimulatedMeter::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::vector<CommandFrame> SimulatedMeter::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int SimulatedMeter::AcksReceived() const {
  std::lock_guard lock(mutex_);
  return acks_;
}

// Stray bytes are due halfway between SYNs: with a 300 ms interval, noise at 150 ms and the SYN at
// 300 ms.
void SimulatedMeter::Run() {
  const auto interval = options_.faults.syn_burst ? kBurstInterval : options_.syn_interval;
  auto next_syn = Clock::now() + interval;
  auto next_noise = next_syn - interval / 2;
  while (!Stopping()) {
    if (options_.faults.silent) {
      WaitForInput(Clock::now() + std::chrono::seconds(1));
      // Input is still read and thrown away, so it does not pile up.
      input_.clear();
      continue;
    }
    const auto deadline = options_.faults.noise ? std::min(next_syn, next_noise) : next_syn;
    if (WaitForInput(deadline)) {
      CommandFrame frame;
      // One receive may bring several requests, or only part of one. Each handled request restarts
      // the idle timing after its reply; a partial one leaves the SYN schedule as it was.
      while (!Stopping() && NextRequest(frame)) {
        Handle(frame);
        next_syn = Clock::now() + interval;
        next_noise = next_syn - interval / 2;
      }
      continue;
    }
    const auto now = Clock::now();
    if (options_.faults.noise && now >= next_noise) {
      SendNoise();
      next_noise += interval;
    }
    if (now >= next_syn) {
      Write(&kSyn, 1);
      // The next SYN a whole interval after this one, even when this one went out
      // late (a busy machine): the meter never sends two closer together.
      next_syn = Clock::now() + interval;
    }
  }
}

bool SimulatedMeter::WaitForInput(Clock::time_point deadline) {
  return !Stopping() && line_->Receive(input_, deadline);
}

// With pacing, each byte's due time counts from the start, so late wake-ups do not add up: byte
// 100 is due at 104.2 ms. A stop cuts the frame short between two bytes.
void SimulatedMeter::Write(const std::uint8_t* data, std::size_t count) {
  if (!options_.wire_pacing) {
    line_->Send(data, count);
    return;
  }
  const auto start = Clock::now();
  for (std::size_t sent = 0; sent < count && !Stopping(); ++sent) {
    line_->Send(data + sent, 1);
    std::this_thread::sleep_until(start + (sent + 1) * kByteTimeAt9600);
  }
}

void SimulatedMeter::SendNoise() {
  std::uniform_int_distribution<int> value(0, 255);
  std::uint8_t byte;
  // Noise never looks like a byte the program waits for.
  do {
    byte = static_cast<std::uint8_t>(value(random_));
  } while (byte == kSyn || byte == kReplyStart || byte == kAck || byte == kRequestStart);
  Write(&byte, 1);
}

// Finds the next request by resynchronising on its start byte. An incomplete frame stays in input_
// until more bytes arrive.
bool SimulatedMeter::NextRequest(CommandFrame& frame) {
  for (;;) {
    while (!input_.empty() && input_.front() != kRequestStart) input_.pop_front();
    if (input_.size() < frame.size()) return false;
    std::copy_n(input_.begin(), frame.size(), frame.begin());
    if (ParseRequest(frame.data())) {
      input_.erase(input_.begin(), input_.begin() + frame.size());
      return true;
    }
    // Only the start byte is dropped after a failed parse, because a real request may begin inside
    // the rejected bytes.
    input_.pop_front();
  }
}

FrameFaults SimulatedMeter::Faults() const {
  const SimFaults& f = options_.faults;
  return {.bad_reply_crc = f.bad_reply_crc,
          .bad_record_crc = false,
          .nan_value = f.nan_value,
          .nan_temperature = f.nan_temperature,
          .invalid_date = f.invalid_date};
}

MeterReading SimulatedMeter::LiveReading() {
  MeterReading reading;
  {
    std::lock_guard lock(mutex_);
    reading = state_.live;
  }
  reading.time = options_.clock();
  // The drift is a bounded random walk applied to the copy, so state_.live keeps its base value:
  // 7.02 stays within about 6.81 to 7.23, and the temperature within 0.3 of its base.
  if (options_.live_values) {
    std::normal_distribution<float> step(0.0f, 0.002f);
    drift_ = std::clamp(drift_ + step(random_), -0.03f, 0.03f);
    temperature_drift_ = std::clamp(temperature_drift_ + 10 * step(random_), -0.3f, 0.3f);
    reading.value *= 1.0f + drift_;
    reading.temperature += temperature_drift_;
  }
  return reading;
}

// The frame must already have passed ParseRequest(), as those from NextRequest() have, because the
// result is dereferenced unchecked.
void SimulatedMeter::Handle(const CommandFrame& frame) {
  const Request request = *ParseRequest(frame.data());
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(frame);
  }
  // Delays go through the line, so that Stop() can end them early.
  auto nap = [this](std::chrono::milliseconds ms) { line_->Nap(Clock::now() + ms); };
  // Reads the state after the change, so the reply shows its result. A parameter out of range
  // changes nothing but still gets this reply.
  auto send_settings = [&] {
    nap(options_.reply_delay);
    const SettingsReply reply = EncodeSettings(State(), Faults());
    Write(reply.data(), reply.size());
  };
  const std::uint8_t p = request.parameter;
  switch (request.command) {
    case DeviceCommand::ReadMeasurement: {
      nap(options_.reply_delay);
      const MeterReading reading = LiveReading();
      const MeasurementReply reply = EncodeMeasurement(State().serial_number, reading, Faults());
      Write(reply.data(), reply.size());
      break;
    }
    case DeviceCommand::ReadSettings:
      send_settings();
      break;
    case DeviceCommand::SetMode: {
      {
        std::lock_guard lock(mutex_);
        // The parameter is a position in the list, not a mode code: in the demo list 9 selects
        // mode 45 with ion 33.
        if (p < state_.modes.size()) {
          state_.mode_position = p;
          state_.live.mode = state_.modes[p];
          state_.live.ion = IonOfMode(state_, state_.live.mode);
        }
      }
      send_settings();
      break;
    }
    case DeviceCommand::SetUnit: {
      {
        std::lock_guard lock(mutex_);
        if (p >= 1 && p <= 16) {
          state_.live.unit = p;
          // The value changes with the unit so that the two fit: unit 2 gives 152.3.
          state_.live.value = TypicalValue(p);
        }
      }
      send_settings();
      break;
    }
    case DeviceCommand::SetChannel: {
      {
        std::lock_guard lock(mutex_);
        if (p >= 1 && p <= 5) state_.live.channel = p;
      }
      send_settings();
      break;
    }
    case DeviceCommand::ReadNotebook:
      nap(options_.reply_delay);
      SendNotebook();
      break;
    case DeviceCommand::ClearNotebook: {
      nap(options_.clear_delay);
      {
        std::lock_guard lock(mutex_);
        state_.notebook.clear();
      }
      if (!options_.faults.no_clear_ack && !Stopping()) Write(&kAck, 1);
      break;
    }
  }
}

void SimulatedMeter::SendNotebook() {
  // Works on a snapshot, so the lock is not held during the sends and ACK waits.
  const MeterState state = State();
  int blocks = kNotebookBlockCount;
  if (options_.faults.notebook_stop_after >= 0) {
    blocks = std::min(blocks, options_.faults.notebook_stop_after);
  }
  for (int b = 1; b <= blocks && !Stopping(); ++b) {
    FrameFaults faults = Faults();
    // Blocks count from 1, so a setting of 0 matches none.
    faults.bad_record_crc = b == options_.faults.bad_record_crc_block;
    const std::size_t slot = static_cast<std::size_t>(b - 1);
    const MeasurementReply block =
        slot < state.notebook.size()
            ? EncodeMeasurement(state.serial_number, state.notebook[slot], faults)
            : EncodeEmptyNotebookSlot(state.serial_number, faults);
    Write(block.data(), block.size());
    // The next block goes out only after the program's ACK for this one.
    const auto deadline = Clock::now() + options_.ack_timeout;
    if (input_.empty()) WaitForInput(deadline);
    // Silence or any other byte ends the download. That byte stays in input_, where NextRequest()
    // can still find a request beginning with it.
    if (input_.empty() || input_.front() != kAck) return;
    input_.pop_front();
    std::lock_guard lock(mutex_);
    ++acks_;
  }
}

}  // namespace ionlog
