// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publishing settings, kept in the section Publish of INI.ini:
// off until the operator turns it on. The broker password is never kept
// here; it comes from a file the operator names, the environment, the
// system's store of passwords or the operator for this run.
#pragma once

#include <string>

namespace ionlog {

struct PublishSettings {
  bool enabled = false;
  std::string url;  // mqtt[s]://[USER@]HOST[:PORT]/PREFIX, without a password
  std::string bench;
  std::string ca_file;
  std::string password_file;
  std::string password;  // typed for this run only; never written to INI.ini
};

PublishSettings ReadPublishSettings(const std::string& ini_path);
// Rewrites INI.ini with these values, keeping everything else in it.
// Throws std::runtime_error.
void WritePublishSettings(const std::string& ini_path, const PublishSettings& settings);

}  // namespace ionlog
