// SPDX-License-Identifier: GPL-3.0-or-later
// The section Records of INI.ini.
#include "app/records_settings.h"

#include "app/ini_file.h"

namespace ionlog {
namespace {

// Maps two on/off flags to "1" and "0" in one INI section, with reader and writer sharing the key
// names below.
constexpr char kRecordsSection[] = "Records";
constexpr char kSampleInRemark[] = "SampleInRemark";
constexpr char kAskReason[] = "AskReason";

}  // namespace

RecordsSettings ReadRecordsSettings(const std::string& ini_path) {
  const IniFile ini = ReadIniFile(ini_path);
  RecordsSettings settings;
  // Only "1" turns a flag on; a missing key or text such as "true" reads as off.
  settings.sample_in_remark = ini.Get(kRecordsSection, kSampleInRemark).value_or("0") == "1";
  settings.ask_reason = ini.Get(kRecordsSection, kAskReason).value_or("0") == "1";
  return settings;
}

void WriteRecordsSettings(const std::string& ini_path, const RecordsSettings& settings) {
  // Read again first, so that other sections survive the rewrite.
  IniFile ini = ReadIniFile(ini_path);
  ini.Set(kRecordsSection, kSampleInRemark, settings.sample_in_remark ? "1" : "0");
  ini.Set(kRecordsSection, kAskReason, settings.ask_reason ? "1" : "0");
  WriteIniFile(ini_path, ini);
}

}  // namespace ionlog
