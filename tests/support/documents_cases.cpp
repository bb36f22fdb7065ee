// SPDX-License-Identifier: GPL-3.0-or-later
// The documents folder cases and their home folders.
#include "support/documents_cases.h"

#include <cstdlib>

namespace ionlog::test {

namespace {

// Supplies the table of documents folder cases and turns the current case into real surroundings.
// SetUp writes the case's user-dirs.dirs text into a configuration folder inside home_, then sets
// or clears three environment variables, noting their earlier values in saved_. Expected resolves
// the case's answer against the same home_, and TearDown puts the environment back from saved_.
constexpr char kRussianDesktop[] =
    "# This file is written by xdg-user-dirs-update\n"
    "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
    "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
    "# absolute path. No other format is supported.\n"
    "#\n"
    "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Музыка\"\n";

}  // namespace

std::vector<DocumentsCase> DocumentsCases() {
  return {
      {"NoUserDirs", nullptr, false, nullptr, "~/Documents"},
      {"RussianDesktop", kRussianDesktop, false, nullptr, "~/Документы"},
      {"AbsoluteFolder", "XDG_DOCUMENTS_DIR=\"/srv/lab data\"\n", false, nullptr, "/srv/lab data"},
      {"RelativeFolderIsIgnored", "XDG_DOCUMENTS_DIR=\"Документы\"\n", false, nullptr,
       "~/Documents"},
      {"DocumentsTurnedOffMeansHome", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", false, nullptr, "~"},
      {"NoDocumentsLine", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", false, nullptr, "~/Documents"},
      {"LastLineHolds", "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n",
       false, nullptr, "~/Документы"},
      {"ConfigHomeElsewhere", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", true, nullptr, "~/Papers"},
      {"UserDirsOverTheVariable", kRussianDesktop, false, "/tmp/elsewhere", "~/Документы"},
      {"VariableAloneIsNotTheDesktops", nullptr, false, "/tmp/elsewhere", "~/Documents"},
  };
}

void DocumentsFolderCases::SetUp() {
  const DocumentsCase& c = GetParam();
  // With the flag set, the folder is named settings and is reached through XDG_CONFIG_HOME;
  // otherwise that variable is cleared and .config lies directly in HOME.
  const std::string config = home_.File(c.config_home_elsewhere ? "settings" : ".config");
  MakeDirectory(config);
  if (c.user_dirs != nullptr) WriteBytes(config + "/user-dirs.dirs", c.user_dirs);
  // A nullptr value means the variable is removed, so that one set in the developer's own session
  // cannot reach the case.
  const std::pair<const char*, const char*> environment[] = {
      {"HOME", home_.path().c_str()},
      {"XDG_CONFIG_HOME", c.config_home_elsewhere ? config.c_str() : nullptr},
      {"XDG_DOCUMENTS_DIR", c.env_documents},
  };
  for (const auto& [name, value] : environment) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv can overwrite the text getenv points to; nullopt keeps
    // an unset variable apart from an empty one.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
}

void DocumentsFolderCases::TearDown() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::string DocumentsFolderCases::Expected() const {
  const std::string expected = GetParam().expected;
  // "~/Papers" gives the home path plus "/Papers", "~" alone gives the home path itself, and
  // "/srv/lab data" stays as it is.
  return expected.starts_with('~') ? home_.path() + expected.substr(1) : expected;
}

}  // namespace ionlog::test
