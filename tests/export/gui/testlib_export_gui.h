// The QApplication of the Qt export tests (offscreen platform under ctest).
#pragma once

class QApplication;

namespace ionlog::test {

// Created on first use and never destroyed: Qt's own globals may be gone by
// the time static objects are.
QApplication& TestApplication();

}  // namespace ionlog::test
