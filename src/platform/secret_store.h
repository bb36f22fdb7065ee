// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords kept by the system for the operator: Windows' Credential Manager,
// or the Secret Service of the desktop session on Linux (libsecret). The
// program itself never writes a password anywhere.
#pragma once

#include <optional>
#include <string>

namespace ionlog {

// Whether this session has a store of passwords (on Linux: a D-Bus session
// whose Secret Service answers).
bool SecretStoreAvailable();
// Keeps secret under name, replacing one kept there. Throws
// std::runtime_error saying why it could not.
void StoreSecret(const std::string& name, const std::string& secret);
// The secret kept under name; nothing when none is, or there is no store.
std::optional<std::string> LoadSecret(const std::string& name);

}  // namespace ionlog
