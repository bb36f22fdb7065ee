// SPDX-License-Identifier: GPL-3.0-or-later
// The user's documents folder as Qt finds it for the window: the desktop's
// user-dirs.dirs on Linux, the known folder on Windows.
#pragma once

#include <QString>

namespace ionlog {

// An answer that names no absolute folder (a damaged user-dirs.dirs line can
// give one) falls back to Documents in the home folder.
QString DocumentsLocation();

}  // namespace ionlog
