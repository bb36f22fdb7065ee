// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of ionlog-cli. Each lives in a cmd_*.cpp of its own and
// registers itself with a static CliRegistrar.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ionlog::cli {

// A bad command line: the message is printed and the exit status is 2.
class CliUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CliCommand {
  std::string name;
  std::string usage;    // one line: "poll --port P [--interval S] FILE.dbf"
  std::string summary;  // one line: what it does
  // Runs the command; returns the exit status. Throwing std::exception prints
  // its message on stderr and exits with status 1 (2 for CliUsageError).
  int (*run)(const std::vector<std::string>& args);
};

class CliRegistrar {
 public:
  explicit CliRegistrar(CliCommand command);
};

const std::map<std::string, CliCommand>& CliCommands();

// "--name value" options, "--flag" switches and positional arguments.
struct CliArgs {
  std::map<std::string, std::string> options;
  std::set<std::string> flags;
  std::vector<std::string> positional;
  bool help = false;  // --help was given
};

// Parses args; value_options take a value, flag_options do not. An unknown
// option or a missing value throws CliUsageError naming it.
CliArgs ParseCliArgs(const std::vector<std::string>& args,
                     const std::set<std::string>& value_options,
                     const std::set<std::string>& flag_options = {});

// The value of --name as a whole number from min to max; fallback when the
// option is absent. Anything else throws CliUsageError.
int WholeOption(const CliArgs& args, const std::string& name, int fallback, int min, int max);

// Prints "usage: ionlog-cli <usage>" and the summary to stdout.
void PrintUsage(const CliCommand& command);

}  // namespace ionlog::cli
