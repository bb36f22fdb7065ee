// The window program: the main window with its dialog, then the event loop.
// The simulated meter is offered as the port "DEMO" after the real ports.
#include <QApplication>

#include "app/main_form.h"
#include "app/program_icon.h"
#include "device/sim/demo_port.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationVersion(IONLOG_VERSION);
  application.setWindowIcon(ionlog::ProgramIcon());
  ionlog::RegisterDemoPort();
  ionlog::TMainForm main_form;
  main_form.show();
  return application.exec();
}
