// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's serial ports as the port selector lists them, in natural order
// (shorter names first, alphabetical within a length).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ionlog {

// The registry lists "COM" names; only 3 to 5 characters are offered.
constexpr std::size_t kRegistryNameMinLength = 3;
constexpr std::size_t kRegistryNameMaxLength = 5;

// names in natural order; names shorter than min_length or longer than
// max_length are left out.
std::vector<std::string> NaturalPortOrder(std::vector<std::string> names, std::size_t min_length,
                                          std::size_t max_length);

// Linux: the ttys under sys_class_tty (normally /sys/class/tty) that have a
// device behind them, skipping the serial-core placeholders without a UART
// (type 0); named as in /dev ("ttyUSB0", "ttyACM0", "ttyS0"), unordered.
std::vector<std::string> SysfsSerialDevices(const std::filesystem::path& sys_class_tty);

// The system's serial ports in natural order: on Windows the values of
// HKLM\hardware\devicemap\serialcomm of 3 to 5 characters, elsewhere every
// device of SysfsSerialDevices whatever its length.
std::vector<std::string> DiscoverPorts();

}  // namespace ionlog
