// SPDX-License-Identifier: GPL-3.0-or-later
// The user's folders on POSIX: the settings folder under $XDG_CONFIG_HOME, and
// the documents folder as the desktop names it in user-dirs.dirs
// (xdg-user-dirs): ~/Документы on a Russian desktop, ~/Documents on an English
// one. Read as Qt reads it for the window, so that the window and the command
// line put automatic data files in the same place.
#ifndef _WIN32

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace ionlog {
namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
}

// $XDG_CONFIG_HOME; a relative one is ignored, as the XDG base directories say.
std::string ConfigFolder(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return config && config[0] == '/' ? config : home + "/.config";
}

// The value of the last XDG_DOCUMENTS_DIR= line, without its quotes.
std::optional<std::string> DocumentsValue(const std::string& user_dirs) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<std::string> value;
  std::ifstream in(user_dirs);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(kKey)) continue;
    std::string text = line.substr(kKey.size());
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    value = text;
  }
  return value;
}

}  // namespace

std::string DocumentsFolder() {
  const std::string home = Home();
  std::string folder = DocumentsValue(ConfigFolder(home) + "/user-dirs.dirs").value_or("");
  if (folder == "$HOME" || folder.starts_with("$HOME/")) folder = home + folder.substr(5);
  // Only "$HOME/..." and "/..." name a folder; anything else is a damaged line.
  if (!folder.starts_with('/')) return home + "/Documents";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string UserSettingsFolder() { return ConfigFolder(Home()) + "/ionlog"; }

}  // namespace ionlog

#endif  // _WIN32
