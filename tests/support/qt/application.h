// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of the tests: the one application object and waiting while Qt
// events are processed.
#pragma once

#include <functional>

class QApplication;

namespace ionlog::test {

// The one QApplication of the test program (offscreen under ctest), created on
// first use and never destroyed: Qt's own globals may be gone by the time
// static objects are.
QApplication& TestApplication();

// Processes events until done() holds or the deadline passes; returns done().
bool WaitFor(const std::function<bool()>& done, int deadline_ms = 20000);

}  // namespace ionlog::test
