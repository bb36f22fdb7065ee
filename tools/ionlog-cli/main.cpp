// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli: the program's core without a window, for scripts, unattended
// logging and testing from outside.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "platform/console.h"

namespace ionlog::cli {

namespace {

std::map<std::string, CliCommand>& Registry() {
  static std::map<std::string, CliCommand> registry;
  return registry;
}

void PrintOverview(std::FILE* out) {
  // In the form help2man reads for the manual page.
  std::fprintf(out, "Usage: ionlog-cli COMMAND [ARGS...]   (COMMAND --help for its arguments)\n");
  std::fprintf(out, "  or:  ionlog-cli --version\n\n");
  for (const auto& [name, command] : CliCommands()) {
    std::fprintf(out, "  %-60s  %s\n", command.usage.c_str(), command.summary.c_str());
  }
}

}  // namespace

CliRegistrar::CliRegistrar(CliCommand command) {
  Registry().emplace(command.name, std::move(command));
}

const std::map<std::string, CliCommand>& CliCommands() { return Registry(); }

CliArgs ParseCliArgs(const std::vector<std::string>& args,
                     const std::set<std::string>& value_options,
                     const std::set<std::string>& flag_options) {
  CliArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg.size() > 2 && arg.starts_with("--")) {
      const std::string name = arg.substr(2);
      if (flag_options.contains(name)) {
        parsed.flags.insert(name);
      } else if (value_options.contains(name)) {
        if (i + 1 >= args.size()) throw CliUsageError("option --" + name + " needs a value");
        parsed.options[name] = args[++i];
      } else {
        throw CliUsageError("unknown option " + arg);
      }
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return parsed;
}

int WholeOption(const CliArgs& args, const std::string& name, int fallback, int min, int max) {
  const auto found = args.options.find(name);
  if (found == args.options.end()) return fallback;
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(found->second, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != found->second.size() || value < min || value > max) {
    throw CliUsageError("--" + name + " takes a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not '" + found->second + "'");
  }
  return static_cast<int>(value);
}

void PrintUsage(const CliCommand& command) {
  std::printf("usage: ionlog-cli %s\n%s\n", command.usage.c_str(), command.summary.c_str());
}

}  // namespace ionlog::cli

int main(int argc, char** argv) {
  using namespace ionlog::cli;
  const std::vector<std::string> args = ionlog::Utf8Arguments(argc, argv);
  if (args.empty()) {
    std::fprintf(stderr, "ionlog-cli: no command given\n");
    PrintOverview(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintOverview(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("ionlog-cli %s\n", IONLOG_VERSION);
    return 0;
  }
  const auto found = CliCommands().find(args[0]);
  if (found == CliCommands().end()) {
    std::fprintf(stderr, "ionlog-cli: unknown command '%s'\n", args[0].c_str());
    PrintOverview(stderr);
    return 2;
  }
  try {
    return found->second.run({args.begin() + 1, args.end()});
  } catch (const CliUsageError& e) {
    std::fprintf(stderr, "ionlog-cli %s: %s\n", args[0].c_str(), e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ionlog-cli %s: %s\n", args[0].c_str(), e.what());
    return 1;
  }
}
