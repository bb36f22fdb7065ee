// SPDX-License-Identifier: GPL-3.0-or-later
// The commands' registry, and the command line read against it.
#include "commands.h"

#include <cstdio>
#include <utility>

namespace ionlog::cli {

namespace {

// Turns an argument list into something to call later, and keeps the commands it can choose from.
// Each CliRegistrar adds one command to a shared map, normally while static objects are built.
// ReadCommandLine declares that whole map as subcommands of a fresh CLI11 app, parses, and returns
// the chosen name with its closure. Nothing is run while reading; a bad line leaves as a
// CommandLineError carrying the usage to show.
constexpr char kProgram[] = "ionlog-cli";

// The map is built on the first call, so registrars in other source files can use it whatever
// order their static objects are initialised in.
std::map<std::string, CliCommand>& Registry() {
  static std::map<std::string, CliCommand> registry;
  return registry;
}

// The program's help in the form help2man reads for the manual page, and a
// command's help under its usage line.
class CliFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string) const override {
    if (app->get_parent() == nullptr) {
      return "Usage: ionlog-cli COMMAND [ARGS...]   (COMMAND --help for its arguments)\n"
             "  or:  ionlog-cli --version\n";
    }
    return "usage: ionlog-cli " + UsageLine(*app) + "\n";
  }
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
    if (app->get_parent() != nullptr) return "";
    std::string text = "\nCommands:\n";
    // The empty filter asks CLI11 for every declared subcommand; the overload without an argument
    // gives only those that were parsed.
    for (const CLI::App* command : app->get_subcommands({})) {
      text += "  " + command->get_name() + "\n      " + command->get_description() + "\n";
    }
    return text;
  }
};

// The closure owns the text, because the app that produced it is gone by the time the run is
// called.
CliRun Printing(std::string text) {
  return {"", [text = std::move(text)] {
            std::fputs(text.c_str(), stdout);
            return 0;
          }};
}

}  // namespace

CliRegistrar::CliRegistrar(CliCommand command) {
  // emplace keeps the first entry, so a second command with the same name is dropped silently.
  Registry().emplace(command.name, std::move(command));
}

const std::map<std::string, CliCommand>& CliCommands() { return Registry(); }

CliRun ReadCommandLine(const std::vector<std::string>& args) {
  CLI::App app("ionlog-cli: the ion meter's data logger without a window, for scripts, "
               "unattended logging and testing from outside.",
               kProgram);
  app.formatter(std::make_shared<CliFormatter>());
  bool version = false;
  app.add_flag("--version", version, "print the version");
  std::map<std::string, std::function<int()>> runs;
  for (const auto& [name, command] : CliCommands()) {
    // The returned closure also owns the options that the parse writes into, so runs must stay
    // alive until parsing is over.
    runs[name] = command.declare(*app.add_subcommand(name, command.summary));
  }
  // Before CLI11's own words for these: the program's.
  const auto refuse = [&](const std::string& text) {
    return CommandLineError(text, kProgram, app.help());
  };
  if (args.empty()) throw refuse("no command given");
  const std::string& first = args[0];
  // A first argument with a dash is left to the parser, which lets --help and --version through.
  if (!first.starts_with("-") && !runs.contains(first)) {
    throw refuse("unknown command '" + first + "'");
  }
  bool parsed = false;
  try {
    parsed = ParseArguments(app, args);
  } catch (const CommandLineError& e) {
    // A command's own error already carries that command's usage; only the program's errors get
    // the full help attached.
    if (e.Command() != kProgram) throw;
    throw refuse(e.what());
  }
  if (!parsed) return Printing(app.help());
  for (const auto& [name, run] : runs) {
    // Commands are looked at before the version flag, so a command given together with --version
    // is run.
    if (app.got_subcommand(name)) return {name, run};
  }
  if (version) return Printing(std::string(kProgram) + " " + IONLOG_VERSION + "\n");
  throw refuse("no command given");
}

std::optional<RowRange> ParseRowRange(std::string_view text) {
  // The split is at the first dash: "5-9" gives 5 and 9, "4-4" is a single row, and "9-5" is
  // refused by the order check.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<long long> first = ParseWholeNumber(text.substr(0, dash));
  const std::optional<long long> last = ParseWholeNumber(text.substr(dash + 1));
  if (!first || !last || *first < 0 || *first > *last) return std::nullopt;
  return RowRange{*first, *last};
}

void AddRowRangeOption(CLI::App& command, const std::string& description,
                       std::optional<RowRange>& range) {
  // The lambda keeps a reference, so range must outlive the parse of command.
  AddCheckedOption(command, "--rows", "A-B", description, [&range](const std::string& text) {
    range = ParseRowRange(text);
    if (!range) throw CLI::ValidationError("--rows takes A-B, two row numbers with A <= B");
  });
}

}  // namespace ionlog::cli
