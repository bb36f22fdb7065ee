// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/application.h"

#include <QApplication>
#include <QThread>

#include "support/eventually.h"

namespace ionlog::test {

// Provides the application object and a wait that keeps Qt's events moving on the calling thread.
QApplication& TestApplication() {
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static too.
  static int argc = 1;
  static char name[] = "ionlog-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

bool WaitFor(const std::function<bool()>& done, int deadline_ms) {
  return Eventually(done, std::chrono::milliseconds(deadline_ms), [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  });
}

}  // namespace ionlog::test
