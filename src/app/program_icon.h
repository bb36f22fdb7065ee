// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon (data/icons), built into the program as a resource.
#pragma once

#include <QIcon>

namespace ionlog {

// Every drawn size of the icon; the desktop picks the one it needs.
QIcon ProgramIcon();

}  // namespace ionlog
