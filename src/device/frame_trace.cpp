// SPDX-License-Identifier: GPL-3.0-or-later
// The frame trace sink.
#include "device/frame_trace.h"

#include <mutex>
#include <utility>

namespace ionlog {

namespace {

// Passes frames to one process-wide sink, with a single mutex guarding both its replacement and
// its calls, and formats bytes as hex text.
std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

FrameTraceSink& Sink() {
  static FrameTraceSink sink;
  return sink;
}

}  // namespace

void SetFrameTraceSink(FrameTraceSink sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

void TraceFrame(TraceDirection direction, const std::uint8_t* data, std::size_t count) {
  std::lock_guard lock(SinkMutex());
  // Runs with the mutex held, so a sink must not call TraceFrame or SetFrameTraceSink itself.
  if (Sink()) Sink()(direction, data, count);
}

std::string HexBytes(const std::uint8_t* data, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Three bytes need 8 characters; 9 are reserved.
  text.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
  }
  return text;
}

}  // namespace ionlog
