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

// LeakSanitizer: fontconfig, which the real file dialog's fonts bring in, keeps
// its configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
