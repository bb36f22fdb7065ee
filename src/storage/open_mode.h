// SPDX-License-Identifier: GPL-3.0-or-later
// How a table file is opened.
#pragma once

namespace ionlog {

enum class OpenMode {
  kReadWrite,  // writing by others excluded; the header is repaired and stamped
  kReadOnly,   // no lock, nothing written: for readers beside a running writer
};

}  // namespace ionlog
