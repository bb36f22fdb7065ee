// SPDX-License-Identifier: GPL-3.0-or-later
// The section Publish of INI.ini.
#include "app/publish_settings.h"

#include "app/ini_file.h"

namespace ionlog {
namespace {

constexpr char kSection[] = "Publish";

}  // namespace

PublishSettings ReadPublishSettings(const std::string& ini_path) {
  const IniFile ini = ReadIniFile(ini_path);
  PublishSettings settings;
  settings.enabled = ini.Get(kSection, "Enabled").value_or("0") == "1";
  settings.url = ini.Get(kSection, "Url").value_or("");
  settings.bench = ini.Get(kSection, "Bench").value_or("");
  settings.ca_file = ini.Get(kSection, "CaFile").value_or("");
  settings.password_file = ini.Get(kSection, "PasswordFile").value_or("");
  return settings;
}

void WritePublishSettings(const std::string& ini_path, const PublishSettings& settings) {
  IniFile ini = ReadIniFile(ini_path);
  ini.Set(kSection, "Enabled", settings.enabled ? "1" : "0");
  ini.Set(kSection, "Url", settings.url);
  ini.Set(kSection, "Bench", settings.bench);
  ini.Set(kSection, "CaFile", settings.ca_file);
  ini.Set(kSection, "PasswordFile", settings.password_file);
  WriteIniFile(ini_path, ini);
}

}  // namespace ionlog
