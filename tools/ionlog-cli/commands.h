// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of ionlog-cli, each in a cmd_*.cpp of its own.
//
// Adding one, say "verify", is a file cmd_verify.cpp (CMake finds it) with
//   struct VerifyOptions { std::string file; bool strict = false; };
//   // Every option and argument, each with the line --help shows for it.
//   void DeclareVerify(CLI::App& command, VerifyOptions& options) {
//     command.add_option("FILE.dbf", options.file, "the data file")->required();
//     command.add_flag("--strict", options.strict, "also check the remarks");
//   }
//   // After a good parse; returns the exit status (0 done, 1 failed).
//   int RunVerify(const VerifyOptions& options) { ... }
//   const CliRegistrar kVerify(
//       MakeCliCommand("verify", "check a data file", DeclareVerify, RunVerify));
// and a section "ionlog-cli verify" in docs/cli.md naming each option (a test
// compares it with --help). Whole numbers are AddWholeOption; a value checked
// as it is read is AddCheckedOption (command_line.h): a bad one exits with 2
// before anything runs.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"

namespace ionlog::cli {

// A bad command line found while running: the message is printed and the exit
// status is 2. Any other std::exception is printed with status 1.
class CliUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CliCommand {
  std::string name;
  std::string summary;  // one line: what it does
  // Declares the options on command; returns the run, which reads what the
  // parse filled in.
  std::function<std::function<int()>(CLI::App& command)> declare;
};

template <class Options>
CliCommand MakeCliCommand(std::string name, std::string summary,
                          void (*declare)(CLI::App&, Options&), int (*run)(const Options&)) {
  return {std::move(name), std::move(summary), [declare, run](CLI::App& command) {
            auto options = std::make_shared<Options>();
            declare(command, *options);
            return std::function<int()>([options, run] { return run(*options); });
          }};
}

class CliRegistrar {
 public:
  explicit CliRegistrar(CliCommand command);
};

const std::map<std::string, CliCommand>& CliCommands();

// A command line that was read: the command ("" for --help and --version of
// the program) and its run, which returns the exit status.
struct CliRun {
  std::string command;
  std::function<int()> run;
};

// Rows A..B of a --rows option.
struct RowRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// "A-B" with 0 <= A <= B; nothing when the text is not such a range.
std::optional<RowRange> ParseRowRange(std::string_view text);
// The option --rows A-B, read into range; anything else is a bad command line.
void AddRowRangeOption(CLI::App& command, const std::string& description,
                       std::optional<RowRange>& range);

// Reads a command line (without the program's name); runs nothing. --help and
// --version give a run that prints and returns 0. Throws CommandLineError for
// a bad command line.
CliRun ReadCommandLine(const std::vector<std::string>& args);

}  // namespace ionlog::cli
