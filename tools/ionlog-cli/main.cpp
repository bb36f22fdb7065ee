// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli: the program's core without a window, for scripts, unattended
// logging and testing from outside.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/console.h"

// Reads the arguments into a CliRun first and calls it only when the whole line was good. The exit
// status is the run's own, 2 for a bad command line, whether found while reading or as a
// CliUsageError while running, and 1 for other standard exceptions. CliUsageError must be caught
// before std::exception, its base, or it would end with 1.
int main(int argc, char** argv) {
  using namespace ionlog::cli;
  CliRun command;
  try {
    command = ReadCommandLine(ionlog::Utf8Arguments(argc, argv));
  } catch (const ionlog::CommandLineError& e) {
    if (e.Command() == "ionlog-cli") {
      std::fprintf(stderr, "ionlog-cli: %s\n%s", e.what(), e.Usage().c_str());
    } else {
      std::fprintf(stderr, "ionlog-cli %s: %s\nusage: ionlog-cli %s\n", e.Command().c_str(),
                   e.what(), e.Usage().c_str());
    }
    return 2;
  }
  try {
    return command.run();
  } catch (const CliUsageError& e) {
    std::fprintf(stderr, "ionlog-cli %s: %s\n", command.command.c_str(), e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ionlog-cli %s: %s\n", command.command.c_str(), e.what());
    return 1;
  }
}
