// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/scratch_file.h"

#include <fstream>
#include <random>
#include <string>

#include "export/grid_scan.h"
#include "export/xlsx_workbook.h"

namespace ionlog {

ScratchFile::ScratchFile(std::string_view extension) {
  std::random_device random;
  // Two draws of 32 bits make one 64-bit number. The cast comes before the shift, as shifting a
  // 32-bit value by 32 is undefined.
  const auto unique = (static_cast<unsigned long long>(random()) << 32) | random();
  path_ = std::filesystem::temp_directory_path() /
          ("ionlog-" + std::to_string(unique) + std::string(extension));
}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do; a file that was never made is no error.
  std::filesystem::remove(path_, ignored);
}

void CopyFileInto(const std::filesystem::path& path,
                  const std::function<void(std::string_view piece)>& sink) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw XlsxError("the workbook could not be read back");
  std::string piece(kPieceSize, '\0');
  // The last, short read fails the stream yet still has bytes in gcount, so they are handed on
  // before the loop ends.
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    sink(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) throw XlsxError("the workbook could not be read back");
}

}  // namespace ionlog
