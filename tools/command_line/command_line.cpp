// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines' shared pieces on CLI11.
#include "command_line.h"

#include <charconv>

namespace ionlog {

namespace {

// Reads a command line with CLI11 and turns what is wrong with it into a CommandLineError that
// carries the command's name and usage. ParseArguments lets CLI11 collect what it does not know as
// extras, finds the deepest subcommand read, and judges the extras of that one: unknown options
// first, then surplus arguments. Errors thrown by CLI11 take the same path, so an unknown option
// is named before any trouble it caused. The option helpers pass values to their callbacks while
// CLI11 is still parsing, so a refused value arrives as one of those errors.
CommandLineError BadCommandLine(const std::string& text, const CLI::App& command) {
  return CommandLineError(text, command.get_name(), UsageLine(command));
}

// The deepest subcommand that was read, or app.
const CLI::App& CommandRead(const CLI::App& app) {
  // The empty filter yields the declared subcommands whether read or not, hence the test of
  // parsed().
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) return CommandRead(*sub);
  }
  return app;
}

std::vector<const CLI::Option*> Positionals(const CLI::App& command) {
  std::vector<const CLI::Option*> positionals;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) positionals.push_back(option);
  }
  return positionals;
}

// "expected one FILE.dbf", "expected FILE.dbf and OUT", "... takes no FILE".
std::string PositionalsText(const CLI::App& command, const std::string& extra) {
  const std::vector<const CLI::Option*> positionals = Positionals(command);
  // Only a surplus argument gets here with a text to quote: ErrorText passes an empty extra, but
  // only once it has found a required positional.
  if (positionals.empty()) return "unexpected argument '" + extra + "'";
  std::string names;
  for (std::size_t i = 0; i < positionals.size(); ++i) {
    // Three names A, B and C become "A, B and C"; two become "A and B".
    if (i > 0) names += i + 1 == positionals.size() ? " and " : ", ";
    names += positionals[i]->get_name();
  }
  return positionals.size() == 1 ? "expected one " + names : "expected " + names;
}

bool LooksLikeOption(const std::string& arg) {
  // A negative whole number such as "-12" counts as an argument, and so does a lone "-"; "-3.5"
  // counts as an option.
  return arg.size() > 1 && arg[0] == '-' && !ParseWholeNumber(arg);
}

// The text of a bad command line that CLI11 found, in our words where they
// are clearer than its own.
std::string ErrorText(const CLI::ParseError& error, const CLI::App& command) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // CLI11 starts this message with the option's name and a colon, which is how the option is
    // found again.
    for (const CLI::Option* option : command.get_options()) {
      const std::string name = option->get_name();
      if (what.starts_with(name + ":")) return name + " needs a value";
    }
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    for (const CLI::Option* option : Positionals(command)) {
      // The first required argument that was not given is enough, since the text names all the
      // positionals of the command.
      if (option->get_required() && option->count() == 0) return PositionalsText(command, "");
    }
  }
  return what;
}

// The first unknown option that command left unread (extras are allowed so
// that they are named here); after "--" there are none.
void RefuseUnknownOptions(const CLI::App& command) {
  for (const std::string& extra : command.remaining()) {
    if (extra == "--") return;
    if (LooksLikeOption(extra)) throw BadCommandLine("unknown option " + extra, command);
  }
}

void AllowExtras(CLI::App& app) {
  app.allow_extras();
  // The setting holds for one app only, so subcommands already declared need it set on each level.
  for (CLI::App* sub : app.get_subcommands({})) AllowExtras(*sub);
}

}  // namespace

CommandLineError::CommandLineError(const std::string& text, std::string command, std::string usage)
    : std::runtime_error(text), command_(std::move(command)), usage_(std::move(usage)) {}

std::optional<long long> ParseWholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: "3.5" gives 3 with end at the point, so
  // only an end at the end of the text counts. It skips no leading space, and an overflow comes
  // back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

CLI::Option* AddCheckedOption(CLI::App& app, const std::string& name, const std::string& value_name,
                              const std::string& description,
                              std::function<void(const std::string&)> take) {
  return app.add_option_function<std::string>(name, std::move(take), description)
      ->type_name(value_name);
}

CLI::Option* AddWholeOption(CLI::App& app, const std::string& name, const std::string& value_name,
                            const std::string& description, int min, int max,
                            std::function<void(int)> take) {
  return AddCheckedOption(app, name, value_name, description, [=](const std::string& text) {
    const std::optional<long long> value = ParseWholeNumber(text);
    // The range is checked on the long long, before the cast: 4294967297 cut down to a 32-bit int
    // would pass as 1.
    if (!value || *value < min || *value > max) {
      throw CLI::ValidationError(name + " takes a whole number from " + std::to_string(min) +
                                 " to " + std::to_string(max) + ", not '" + text + "'");
    }
    take(static_cast<int>(*value));
  });
}

std::string UsageLine(const CLI::App& command) {
  std::string line = command.get_name();
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_name() == "--help") continue;
    std::string word = option->get_name();
    // Only options show their value's type; a positional's name already stands for its value.
    if (!option->get_positional() && !option->get_type_name().empty()) {
      word += " " + option->get_type_name();
    }
    // A required word stands bare and an optional one in brackets, as in "[--rows A-B]".
    line += " " + (option->get_required() ? word : "[" + word + "]");
  }
  return line;
}

bool ParseArguments(CLI::App& app, const std::vector<std::string>& args) {
  // This must come before parse, or CLI11 would itself refuse unknown arguments in its own words.
  AllowExtras(app);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
  try {
    // CallForHelp derives from ParseError, so its handler has to stand first or a request for help
    // would be reported as a mistake.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return false;
  } catch (const CLI::ParseError& error) {
    const CLI::App& command = CommandRead(app);
    // A mistyped option can also make CLI11 miss something else, so it is reported ahead of the
    // error caught.
    RefuseUnknownOptions(command);
    throw BadCommandLine(ErrorText(error, command), command);
  }
  const CLI::App& command = CommandRead(app);
  RefuseUnknownOptions(command);
  std::vector<std::string> extras = command.remaining();
  // The "--" mark is not an argument itself. What remains is surplus: a second file for a command
  // that takes one FILE.dbf gives "expected one FILE.dbf".
  std::erase(extras, "--");
  if (!extras.empty()) throw BadCommandLine(PositionalsText(command, extras[0]), command);
  return true;
}

}  // namespace ionlog
