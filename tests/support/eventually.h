// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for something another thread (or the event loop) brings about.
#pragma once

#include <chrono>
#include <functional>

namespace ionlog::test {

// Checks done() until it holds, running step() between checks (by default a
// short sleep), or until within has passed; returns done(). The deadline is
// generous: it only bounds how long a failing test takes.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds within = std::chrono::seconds(30),
                const std::function<void()>& step = {});

}  // namespace ionlog::test
