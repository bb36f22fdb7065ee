#include "app/settings_store.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/ini_file.h"

namespace ionlog {
namespace {

constexpr char kSection[] = "Main";
constexpr char kHeight[] = "MainForm_Height";
constexpr char kLeft[] = "MainForm_Left";
constexpr char kTop[] = "MainForm_Top";
constexpr char kWidth[] = "MainForm_Width";
constexpr char kComPort[] = "ComPort";
constexpr char kDb[] = "DB";

IniFile ReadIni(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return IniFile::Parse("");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return IniFile::Parse(text);
}

std::optional<int> ReadWholeNumber(const IniFile& ini, const char* key) {
  const std::optional<std::string> text = ini.Get(kSection, key);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

void SettingsStore::Restore() {
  const IniFile ini = ReadIni(path_);
  if (auto port = ini.Get(kSection, kComPort)) com_port_ = *port;
  if (auto db = ini.Get(kSection, kDb)) db_ = *db;
  bounds_.height = ReadWholeNumber(ini, kHeight);
  bounds_.left = ReadWholeNumber(ini, kLeft);
  bounds_.top = ReadWholeNumber(ini, kTop);
  bounds_.width = ReadWholeNumber(ini, kWidth);
  restored_ = true;
}

void SettingsStore::Save(const WindowBounds& bounds) const {
  if (!restored_) return;
  IniFile ini = ReadIni(path_);
  ini.Set(kSection, kHeight, std::to_string(bounds.height));
  ini.Set(kSection, kLeft, std::to_string(bounds.left));
  ini.Set(kSection, kTop, std::to_string(bounds.top));
  ini.Set(kSection, kWidth, std::to_string(bounds.width));
  ini.Set(kSection, kComPort, com_port_);
  ini.Set(kSection, kDb, db_);

  // Written beside and renamed over, so a failed write never leaves half a file.
  const std::string temporary = path_ + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ini.Text();
    out.close();
    if (!out) throw std::runtime_error("Unable to write file \"" + path_ + "\"");
  }
  std::error_code error;
  std::filesystem::rename(temporary, path_, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("Unable to write file \"" + path_ + "\"");
  }
}

}  // namespace ionlog
