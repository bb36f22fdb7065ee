// The QApplication of the Qt export tests.
#include "testlib_export_gui.h"

#include <QApplication>

namespace ionlog::test {

QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "export-gui-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

}  // namespace ionlog::test
