// The window program: the main window and its dialog, then the event loop.
#include <QApplication>

#include "app/main_form.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ionlog::TMainForm main_form;
  main_form.show();
  return application.exec();
}
