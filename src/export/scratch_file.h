// SPDX-License-Identifier: GPL-3.0-or-later
// A workbook's way out: libxlsxwriter writes to a file name of its own, so a
// workbook is made in a scratch file and then handed on a piece at a time
// (to the file it replaces, or to a browser downloading it).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace ionlog {

// A file of the system's temporary folder, removed when this goes.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view extension);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Hands the bytes of the file at path to sink in pieces of kPieceSize.
// Throws XlsxError when the file cannot be read.
void CopyFileInto(const std::filesystem::path& path,
                  const std::function<void(std::string_view piece)>& sink);

}  // namespace ionlog
