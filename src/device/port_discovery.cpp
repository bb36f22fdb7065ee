// SPDX-License-Identifier: GPL-3.0-or-later
// Windows reads the serial-port list of the registry; Linux lists the ttys of
// sysfs, where a legacy 8250 slot without hardware still appears as ttySn.
#include "device/port_discovery.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ionlog {

namespace {

#ifdef _WIN32
// Collects the names of the serial ports from the operating system, then filters and sorts them.
// DiscoverPorts picks the source at compile time, the registry or sysfs, and passes its unordered
// names through NaturalPortOrder. A source that cannot be opened gives an empty list. Registry
// texts are UTF-16 and are converted here in two calls, one to measure and one to fill.
std::string Utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::vector<std::string> RegistryPortNames() {
  std::vector<std::string> names;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"hardware\\devicemap\\serialcomm", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return names;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t value_name[256];
    // Each RegEnumValueW call overwrites both sizes, so they are set afresh for every value. The
    // name's size counts characters, the data's size counts bytes.
    DWORD value_name_size = 256;
    wchar_t data[256];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, value_name, &value_name_size, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    // The byte count may include a terminator: "COM3" with one is 10 bytes, so 5 characters,
    // trimmed to 4.
    int length = static_cast<int>(data_size / sizeof(wchar_t));
    while (length > 0 && data[length - 1] == L'\0') --length;
    names.push_back(Utf8(data, length));
  }
  RegCloseKey(key);
  return names;
}
#endif

}  // namespace

std::vector<std::string> NaturalPortOrder(std::vector<std::string> names, std::size_t min_length,
                                          std::size_t max_length) {
  std::erase_if(names, [&](const std::string& name) {
    return name.size() < min_length || name.size() > max_length;
  });
  // Comparing lengths first puts COM9 before COM10, which a plain text comparison would reverse.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

std::vector<std::string> SysfsSerialDevices(const std::filesystem::path& sys_class_tty) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code passed in, a missing directory gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(sys_class_tty, error)) {
    if (!std::filesystem::exists(entry.path() / "device", error)) continue;
    std::ifstream type_file(entry.path() / "type");
    int type = -1;
    // Only a type that reads as 0 drops the entry; a device without a readable type file is kept.
    if (type_file >> type && type == 0) continue;
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> DiscoverPorts() {
#ifdef _WIN32
  return NaturalPortOrder(RegistryPortNames(), kRegistryNameMinLength, kRegistryNameMaxLength);
#else
  // These limits let every name through; the registry's maximum of 5 would drop ttyUSB0.
  return NaturalPortOrder(SysfsSerialDevices("/sys/class/tty"), 0,
                          std::numeric_limits<std::size_t>::max());
#endif
}

}  // namespace ionlog
