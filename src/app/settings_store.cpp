// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_store.h"

#include <charconv>

#include "app/ini_file.h"
#include "platform/file_system.h"

namespace ionlog {
namespace {

// Moves the port name, last data file and window bounds between memory and one INI section.
// Restore has to run before Save, which otherwise returns without writing. Restore puts the bounds
// it finds in bounds_, while Save writes the ones its caller passes and leaves bounds_ alone.
constexpr char kMainSection[] = "Main";
constexpr char kHeight[] = "MainForm_Height";
constexpr char kLeft[] = "MainForm_Left";
constexpr char kTop[] = "MainForm_Top";
constexpr char kWidth[] = "MainForm_Width";
constexpr char kComPort[] = "ComPort";
constexpr char kDb[] = "DB";

std::optional<int> ReadWholeNumber(const IniFile& ini, const char* key) {
  const std::optional<std::string> text = ini.Get(kMainSection, key);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  // from_chars accepts a minus sign but no plus, so a leading plus is dropped: "+120" reads as
  // 120.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Empty, overflowing or partly numeric text gives 0: "12px" stops at the p, short of the end.
  // nullopt is kept for a missing key.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

void SettingsStore::Restore() {
  const IniFile ini = ReadIniFile(path_);
  if (auto port = ini.Get(kMainSection, kComPort)) com_port_ = *port;
  if (auto db = ini.Get(kMainSection, kDb)) db_ = Utf8FromStoredPath(*db);
  bounds_.height = ReadWholeNumber(ini, kHeight);
  bounds_.left = ReadWholeNumber(ini, kLeft);
  bounds_.top = ReadWholeNumber(ini, kTop);
  bounds_.width = ReadWholeNumber(ini, kWidth);
  restored_ = true;
}

void SettingsStore::Save(const WindowBounds& bounds) const {
  if (!restored_) return;
  IniFile ini = ReadIniFile(path_);
  ini.Set(kMainSection, kHeight, std::to_string(bounds.height));
  ini.Set(kMainSection, kLeft, std::to_string(bounds.left));
  ini.Set(kMainSection, kTop, std::to_string(bounds.top));
  ini.Set(kMainSection, kWidth, std::to_string(bounds.width));
  ini.Set(kMainSection, kComPort, com_port_);
  ini.Set(kMainSection, kDb, db_);
  WriteIniFile(path_, ini);
}

}  // namespace ionlog
