// SPDX-License-Identifier: GPL-3.0-or-later
// One point through which every frame exchanged with the meter can be
// hex-traced (ionlog-cli --trace). Off unless a sink is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ionlog {

enum class TraceDirection { kSent, kReceived };

using FrameTraceSink =
    std::function<void(TraceDirection direction, const std::uint8_t* data, std::size_t count)>;

// Replaces the sink; an empty function switches tracing off. The sink is called
// on the worker thread that moved the frame.
void SetFrameTraceSink(FrameTraceSink sink);

void TraceFrame(TraceDirection direction, const std::uint8_t* data, std::size_t count);

// "21 0C 01 ..." (upper-case hex, one space between bytes).
std::string HexBytes(const std::uint8_t* data, std::size_t count);

}  // namespace ionlog
