// SPDX-License-Identifier: GPL-3.0-or-later
// The window program: the main window with its dialog, then the event loop;
// or, when a window of the same settings runs, that window to the front.
// The simulated meter is offered as the port "DEMO" after the real ports.
#include <QApplication>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/main_form.h"
#include "app/program_icon.h"
#include "app/running_instance.h"
#include "app/settings_location.h"
#include "device/sim/demo_port.h"
#include "platform/file_system.h"

namespace {

constexpr char kUsage[] =
    "Usage: ionlog [QT-OPTION...]\n"
    "Collects measurements from a laboratory ion meter over a serial line into\n"
    "dBase III data files, shows them in a grid and a plot, and exports them.\n"
    "Choose the port DEMO for a simulated meter. The settings are kept in INI.ini\n"
    "in the folder ionlog is started from. Qt's own options (-platform, -style,\n"
    "...) are passed on to Qt.\n"
    "\n"
    "  -h, --help   show this text\n"
    "  --version    print the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the window's application is made: no display is needed.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("ionlog %s\n", IONLOG_VERSION);
      return 0;
    }
  }
  QApplication application(argc, argv);
  application.setApplicationVersion(IONLOG_VERSION);
  application.setWindowIcon(ionlog::ProgramIcon());
  ionlog::MainFormOptions options;
  options.ini_path = ionlog::SettingsFilePath(".", ionlog::UserSettingsFolder());
  // A window already runs on these settings: it comes to the front instead.
  ionlog::RunningInstance instance(options.ini_path);
  if (instance.HandedOver()) return 0;
  ionlog::RegisterDemoPort();
  ionlog::TMainForm main_form(std::move(options));
  main_form.show();
  instance.Serve(main_form);
  return application.exec();
}
