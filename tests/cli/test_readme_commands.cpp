// SPDX-License-Identifier: GPL-3.0-or-later
// Every ionlog-cli command line that README.md shows in its code blocks is one
// the program reads: the real parser runs over it, nothing is run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands.h"

namespace ionlog::cli {
namespace {

// The words of a shell command line: quotes taken off, up to a comment, a
// pipe, a redirection or a second command.
std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if ((c == '#' && !in_word) || c == '|' || c == '>' || c == '<' || c == ';' || c == '&') {
      break;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The command lines in README.md's code blocks that start with ionlog-cli
// (a "$ " prompt and a line continued with a backslash allowed).
std::vector<std::string> ReadmeCommandLines() {
  std::ifstream readme(IONLOG_SOURCE_DIR "/README.md");
  EXPECT_TRUE(readme.is_open());
  std::vector<std::string> commands;
  bool in_block = false;
  std::string pending;
  for (std::string line; std::getline(readme, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent != std::string::npos && line.compare(indent, 3, "```") == 0) {
      in_block = !in_block;
      continue;
    }
    if (!in_block) continue;
    if (!pending.empty()) {
      pending += " " + line;
    } else {
      std::string text = indent == std::string::npos ? "" : line.substr(indent);
      if (text.starts_with("$ ")) text.erase(0, 2);
      if (!text.starts_with("ionlog-cli ") && !text.starts_with("ionlog-cli.exe ") &&
          text != "ionlog-cli" && text != "ionlog-cli.exe") {
        continue;
      }
      pending = text;
    }
    if (pending.ends_with("\\")) {
      pending.pop_back();
      continue;
    }
    commands.push_back(pending);
    pending.clear();
  }
  return commands;
}

TEST(ReadmeCommands, EveryIonlogCliCommandLineInReadmeIsRead) {
  const std::vector<std::string> commands = ReadmeCommandLines();
  EXPECT_FALSE(commands.empty()) << "README.md shows no ionlog-cli command line";
  for (const std::string& command : commands) {
    std::vector<std::string> words = ShellWords(command);
    words.erase(words.begin());  // the program
    try {
      ReadCommandLine(words);
    } catch (const CommandLineError& e) {
      ADD_FAILURE() << command << "\n" << e.what();
    }
  }
}

TEST(ReadmeCommands, ABadCommandLineIsCaught) {
  // What the test above depends on: the parser alone refuses a bad line.
  for (const char* command : {"ionlog-cli poll --port COM3 --interval=2 lab.dbf # a comment",
                              "ionlog-cli 'stats' lab.dbf --cols 1-2 | head"}) {
    std::vector<std::string> words = ShellWords(command);
    words.erase(words.begin());
    EXPECT_THROW(ReadCommandLine(words), CommandLineError) << command;
  }
  EXPECT_NO_THROW(ReadCommandLine({"poll", "--port", "COM3", "--interval=5", "--", "-lab.dbf"}));
}

}  // namespace
}  // namespace ionlog::cli
