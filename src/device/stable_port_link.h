// SPDX-License-Identifier: GPL-3.0-or-later
// The name under which a serial adapter is found again after it was unplugged
// and came back with another number (ttyUSB0 -> ttyUSB1).
#pragma once

#include <filesystem>
#include <string>

namespace ionlog {

// Where Linux keeps a link per serial adapter, named after its identity.
inline const char kSerialByIdFolder[] = "/dev/serial/by-id";

// The link in links_folder that leads to the device port_name names (a bare
// name means /dev/<name>), or "" when none does or port_name is already such a link.
std::string StablePortLink(const std::string& port_name,
                           const std::filesystem::path& links_folder = kSerialByIdFolder);

}  // namespace ionlog
