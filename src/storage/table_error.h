// SPDX-License-Identifier: GPL-3.0-or-later
// The errors of the table engine.
#pragma once

#include <stdexcept>
#include <string>

namespace ionlog {

// An error of the table engine; the message is the one shown to the user.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Error while writing occurred. (Disk full?)", and more on a line of its own
// when given.
class TableWriteError : public TableError {
 public:
  explicit TableWriteError(const std::string& more = {});
};

}  // namespace ionlog
