// SPDX-License-Identifier: GPL-3.0-or-later
// The section Publish of INI.ini.
#include "app/publish_settings.h"

#include "app/ini_file.h"

namespace ionlog {
namespace {

// Maps PublishSettings to and from one section of the INI file. Reading gives defaults for absent
// keys, writing sets the same five keys, and the password is in neither, so it is empty after a
// read.
constexpr char kPublishSection[] = "Publish";

}  // namespace

PublishSettings ReadPublishSettings(const std::string& ini_path) {
  const IniFile ini = ReadIniFile(ini_path);
  PublishSettings settings;
  // Only the exact text "1" turns publishing on; a missing key or "true" leaves it off.
  settings.enabled = ini.Get(kPublishSection, "Enabled").value_or("0") == "1";
  settings.url = ini.Get(kPublishSection, "Url").value_or("");
  settings.bench = ini.Get(kPublishSection, "Bench").value_or("");
  settings.ca_file = ini.Get(kPublishSection, "CaFile").value_or("");
  settings.password_file = ini.Get(kPublishSection, "PasswordFile").value_or("");
  return settings;
}

void WritePublishSettings(const std::string& ini_path, const PublishSettings& settings) {
  // Read afresh so that the other sections survive the rewrite.
  IniFile ini = ReadIniFile(ini_path);
  ini.Set(kPublishSection, "Enabled", settings.enabled ? "1" : "0");
  ini.Set(kPublishSection, "Url", settings.url);
  ini.Set(kPublishSection, "Bench", settings.bench);
  ini.Set(kPublishSection, "CaFile", settings.ca_file);
  ini.Set(kPublishSection, "PasswordFile", settings.password_file);
  WriteIniFile(ini_path, ini);
}

}  // namespace ionlog
