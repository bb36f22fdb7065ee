// SPDX-License-Identifier: GPL-3.0-or-later
// What the command lines of ionlog-cli and ionlog-sim share, on CLI11: whole
// numbers, options whose value is checked as the command line is read, the
// one-line usage of a command, and the texts of a bad command line.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// A bad command line: what() says what is wrong with it.
class CommandLineError : public std::runtime_error {
 public:
  CommandLineError(const std::string& text, std::string command, std::string usage);
  // The command that was being read: ionlog-cli's subcommand, or the program.
  const std::string& Command() const { return command_; }
  // Its usage: UsageLine() of a subcommand.
  const std::string& Usage() const { return usage_; }

 private:
  std::string command_;
  std::string usage_;
};

// The whole text as a whole number in decimal ("-12", "300"); nothing for
// anything else ("", "3.5", "3s", "1e3", " 3", out of range).
std::optional<long long> ParseWholeNumber(std::string_view text);

// An option NAME VALUE (or NAME=VALUE) whose text is given to take as it is
// read; take throws CLI::ValidationError with the whole message when the text
// will not do.
CLI::Option* AddCheckedOption(CLI::App& app, const std::string& name, const std::string& value_name,
                              const std::string& description,
                              std::function<void(const std::string&)> take);

// An option NAME N taking a whole number from min to max, given to take;
// anything else is "NAME takes a whole number from MIN to MAX, not 'TEXT'".
CLI::Option* AddWholeOption(CLI::App& app, const std::string& name, const std::string& value_name,
                            const std::string& description, int min, int max,
                            std::function<void(int)> take);

// The one-line usage of a command: its name, then each option and argument in
// the order they were declared ("stats FILE.dbf [--rows A-B]").
std::string UsageLine(const CLI::App& command);

// Parses args (without the program's name) into app and its subcommands.
// False when --help was given: app.help() is then the help asked for. Throws
// CommandLineError for a bad command line: an unknown option, an option
// without its value or with a value it does not take, a FILE missing or too many.
bool ParseArguments(CLI::App& app, const std::vector<std::string>& args);

}  // namespace ionlog
