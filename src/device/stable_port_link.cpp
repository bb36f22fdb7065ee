// SPDX-License-Identifier: GPL-3.0-or-later
// A search of the links folder for one that resolves to the chosen device.
#include "device/stable_port_link.h"

#include <system_error>

namespace ionlog {

std::string StablePortLink(const std::string& port_name,
                           const std::filesystem::path& links_folder) {
  namespace fs = std::filesystem;
  const fs::path path = !port_name.empty() && port_name.front() == '/'
                            ? fs::path(port_name)
                            : fs::path("/dev") / port_name;
  std::error_code error;
  if (path.parent_path() == links_folder) return "";
  const fs::path device = fs::canonical(path, error);
  if (error) return "";
  for (fs::directory_iterator it(links_folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code link_error;
    if (fs::canonical(it->path(), link_error) == device && !link_error) {
      return it->path().string();
    }
  }
  return "";
}

}  // namespace ionlog
