// SPDX-License-Identifier: GPL-3.0-or-later
// What the program remembers between runs in INI.ini: the selected port, the
// last data file and the main window's bounds. Read once, written at the close.
#pragma once

#include <optional>
#include <string>

namespace ionlog {

struct WindowBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The geometry keys found at restore; a key that is missing stays empty.
struct StoredBounds {
  std::optional<int> height;
  std::optional<int> left;
  std::optional<int> top;
  std::optional<int> width;
};

class SettingsStore {
 public:
  explicit SettingsStore(std::string path);

  // Reads the section Main. A missing file or key leaves the default; a
  // geometry value that is not a whole decimal number reads as 0.
  void Restore();

  const std::string& ComPort() const { return com_port_; }
  void SetComPort(std::string port) { com_port_ = std::move(port); }
  // Path of the last data file opened, in the narrow encoding.
  const std::string& Db() const { return db_; }
  void SetDb(std::string path) { db_ = std::move(path); }
  const StoredBounds& Bounds() const { return bounds_; }

  // Rewrites the file with the bounds, ComPort and DB, keeping every other
  // section, key and comment. Does nothing unless Restore has run. Throws
  // std::runtime_error when the file cannot be written.
  void Save(const WindowBounds& bounds) const;

 private:
  std::string path_;
  bool restored_ = false;
  std::string com_port_ = "COM1";
  std::string db_;
  StoredBounds bounds_;
};

}  // namespace ionlog
