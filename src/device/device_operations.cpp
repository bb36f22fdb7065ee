// SPDX-License-Identifier: GPL-3.0-or-later
// The exchanges of each operation, from the handshake to the stored row.
#include "device/device_operations.h"

#include <exception>
#include <thread>

#include "common/local_clock.h"
#include "device/link.h"
#include "device/measurement_decoder.h"
#include "device/reply.h"

namespace ionlog {

// Runs the exchanges with the meter over a port its caller owns: handshake, request, reply, then a
// result value that says how it ended. Poll replies and notebook blocks share one path, where
// accepted bytes are decoded into a record and handed to DeviceOutput for storing. Settings
// replies become dialog contents, and a clear waits only for an ACK. Nothing is remembered between
// calls.
const char kBaudRateError[] = "BaudRate Error";
const char kNoAnswerMessage[] = "no answer from the meter";
const char kNoAnswerStatus[] = "no answer";
const char kClearedStatus[] = " ";
const char kPortLostStatus[] = "port lost";

namespace {

constexpr int kSettingsPasses = 4;
constexpr int kClearAttempts = 3;
constexpr int kNotebookSwitchPauseMs = 100;
constexpr int kBlocksPerProgressStep = 16;

const char kNoAck[] = "no ack.";
const char kNotAllRead[] = "Возможно не все данные считаны!";
const char kPolledNote[] = "  ";
const char kNotebookNote[] = "Блокнот ";
const char kBadReplyStatus[] = "bad reply";

// The exchange indicator; back to normal when the operation returns.
class Indicator {
 public:
  explicit Indicator(DeviceOutput& output) : output_(output) {}
  // Covers returns taken while the indicator is red, such as a failed notebook block; after
  // Set(false) it sends nothing more.
  ~Indicator() {
    if (red_) output_.ActivityIndicator(false);
  }
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;

  void Set(bool red) {
    red_ = red;
    output_.ActivityIndicator(red);
  }

 private:
  DeviceOutput& output_;
  bool red_ = false;
};

// False, after telling the operator, when nothing was stored.
bool Store(DeviceOutput& output, const MeasurementRecord& record, bool show_row) {
  try {
    output.AppendMeasurement(record, show_row);
    return true;
  } catch (const std::exception& error) {
    output.ShowMessage(error.what());
    return false;
  }
}

}  // namespace

bool ConfigureLine(SerialPort& port, int baud, DeviceOutput& output) {
  port.Configure(baud);
  if (port.LastError() == 0) return true;
  output.ShowStatus(kBaudRateError);
  return false;
}

PassResult PollPass(SerialPort& port, const std::atomic<bool>& stop, DeviceOutput& output,
                    const LocaleSeparators& separators) {
  if (!WaitForLink(port, stop)) {
    // Loss is tested before stop, so a port that vanished during a stop is still reported as
    // kPortLost.
    if (port.Lost()) return {PassOutcome::kPortLost};
    return {stop ? PassOutcome::kStopped : PassOutcome::kNoLink};
  }
  SendCommandFrame(port, BuildCommandFrame(DeviceCommand::ReadMeasurement));
  Indicator indicator(output);
  indicator.Set(true);
  MeasurementReply reply{};
  const std::size_t received =
      ReceiveReply(port, DeviceCommand::ReadMeasurement, reply.data(), stop);
  indicator.Set(false);
  if (MeasurementReplyAccepted(reply, received)) {
    const MeasurementRecord record = DecodeMeasurement(reply, kPolledNote, separators, LocalNow());
    if (!Store(output, record, true)) return {PassOutcome::kNotStored};
    return {PassOutcome::kStored, record.time};
  }
  // Reached only without an accepted reply. Loss outranks damage, and damage outranks stop: 5
  // bytes received before a stop give kDamagedReply, 0 bytes give kStopped.
  if (port.Lost()) return {PassOutcome::kPortLost};
  if (received > 0) return {PassOutcome::kDamagedReply};
  return {stop ? PassOutcome::kStopped : PassOutcome::kNoReply};
}

std::optional<std::string> FailedTickStatus(PassOutcome last_pass,
                                            const std::string& last_row_time) {
  switch (last_pass) {
    case PassOutcome::kNoLink:
    case PassOutcome::kNoReply:
      if (last_row_time.empty()) return kNoAnswerStatus;
      return std::string(kNoAnswerStatus) + " since " + last_row_time;
    case PassOutcome::kDamagedReply:
      return kBadReplyStatus;
    case PassOutcome::kPortLost:
      return kPortLostStatus;
    default:
      return std::nullopt;
  }
}

SettingsResult ExchangeSettings(SerialPort& port, DeviceCommand command, std::uint8_t parameter,
                                const std::atomic<bool>& stop, DeviceOutput& output) {
  const CommandFrame frame = BuildCommandFrame(command, parameter);
  bool answered = false;
  for (int pass = 0; pass < kSettingsPasses && !stop && !port.Lost(); ++pass) {
    // A failed handshake uses up one of the four passes; the loop condition then ends the retries
    // on a stop or loss.
    if (!WaitForLink(port, stop)) continue;
    SendCommandFrame(port, frame);
    Indicator indicator(output);
    indicator.Set(true);
    SettingsReply reply{};
    const std::size_t received = ReceiveReply(port, command, reply.data(), stop);
    indicator.Set(false);
    if (SettingsReplyAccepted(reply, received)) {
      // An intact reply ends the exchange even when its contents cannot be used; asking again is
      // kept for missing or damaged replies.
      if (!SettingsReplyUsable(reply)) return {SettingsOutcome::kUnusable, std::nullopt};
      return {SettingsOutcome::kRead, FillSettingsDialog(reply)};
    }
    // Once set it stays set: damage in pass 1 followed by three silent passes still yields
    // kDamagedReply, without the no-answer message.
    answered = answered || received > 0;
  }
  if (stop && !port.Lost()) return {SettingsOutcome::kStopped, std::nullopt};
  if (answered) return {SettingsOutcome::kDamagedReply, std::nullopt};
  output.ShowMessage(kNoAnswerMessage);
  return {port.Lost() ? SettingsOutcome::kPortLost : SettingsOutcome::kNoAnswer, std::nullopt};
}

NotebookResult DownloadNotebook(SerialPort& port, int baud, const std::atomic<bool>& stop,
                                DeviceOutput& output, const LocaleSeparators& separators) {
  // Preset so that each bare return below means a stop; the other exits set the outcome first.
  NotebookResult result{NotebookOutcome::kStopped};
  if (!WaitForLink(port, stop)) {
    if (stop && !port.Lost()) return result;
    output.ShowMessage(kNoAnswerMessage);
    result.outcome = port.Lost() ? NotebookOutcome::kPortLost : NotebookOutcome::kNoLink;
    return result;
  }
  SendCommandFrame(port, BuildCommandFrame(DeviceCommand::ReadNotebook, BaudCode(baud)));
  // The request goes out before the port is configured for baud, and the pause between them leaves
  // the meter time to switch.
  port.Pause(kNotebookSwitchPauseMs);
  if (!ConfigureLine(port, baud, output)) {
    result.outcome = NotebookOutcome::kConfigureFailed;
    return result;
  }
  const int timeout_ms = NotebookBlockTimeout(baud);
  Indicator indicator(output);
  for (int block_number = 1; block_number <= kNotebookBlockCount; ++block_number) {
    if (stop) return result;
    MeasurementReply block{};
    const std::size_t received = ReceiveNotebookBlock(port, block.data(), timeout_ms);
    // Tested before the block is judged, so a read cut short by a stop is not reported as
    // incomplete data; the block is dropped without an acknowledgement.
    if (stop) return result;
    indicator.Set(true);
    if (!NotebookBlockAccepted(block, received)) {
      output.ShowMessage(kNotAllRead);
      result.outcome = port.Lost() ? NotebookOutcome::kPortLost : NotebookOutcome::kIncomplete;
      return result;
    }
    // Counted before storing: if block 5 arrives but its row fails, blocks_read is 5 although only
    // 4 blocks were acknowledged.
    ++result.blocks_read;
    // A block without a record is still counted and acknowledged, so if block 1 is empty and block
    // 2 is not, the first stored row is numbered 2.
    if (NotebookBlockHasRecord(block)) {
      if (!Store(output,
                 DecodeMeasurement(block, kNotebookNote + std::to_string(block_number), separators,
                                   LocalNow()),
                 false)) {
        result.outcome = NotebookOutcome::kNotStored;
        return result;
      }
      ++result.rows_stored;
    }
    // Sent only after the row is stored, so a block whose row failed is not acknowledged.
    SendBlockAck(port);
    if (stop) return result;
    std::this_thread::yield();
    indicator.Set(false);
    // Blocks 16, 32 and so on up to 512 give 32 steps.
    if (block_number % kBlocksPerProgressStep == 0) output.ProgressStep();
  }
  result.outcome = NotebookOutcome::kComplete;
  return result;
}

ClearOutcome ClearNotebook(SerialPort& port, const std::atomic<bool>& stop, DeviceOutput& output) {
  for (int attempt = 0; attempt < kClearAttempts; ++attempt) {
    // A failed handshake ends the operation at once; only a missing ACK leads to another attempt.
    if (!WaitForLink(port, stop)) {
      if (stop && !port.Lost()) return ClearOutcome::kStopped;
      output.ShowMessage(kNoAnswerMessage);
      return port.Lost() ? ClearOutcome::kPortLost : ClearOutcome::kNoLink;
    }
    SendCommandFrame(port, BuildCommandFrame(DeviceCommand::ClearNotebook));
    if (ReceiveClearAck(port)) {
      output.ShowStatus(kClearedStatus);
      return ClearOutcome::kCleared;
    }
    output.ShowStatus(kNoAck);
  }
  return ClearOutcome::kNoAck;
}

}  // namespace ionlog
