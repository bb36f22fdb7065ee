// SPDX-License-Identifier: GPL-3.0-or-later
// Who and where: the operating system's account that runs the program and the
// computer's name, as the lab records attribute what was done.
#pragma once

#include <string>

namespace ionlog {

// The account's login name in UTF-8; "unknown" when the system does not say.
std::string AccountName();
// The computer's name in UTF-8; "unknown" when the system does not say.
std::string HostName();
// This process's id, which tells apart two programs of one account at once.
long ProcessId();

}  // namespace ionlog
