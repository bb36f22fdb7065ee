#include "export/spreadsheet_file.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ionlog {

void WriteSpreadsheetFile(const std::string& path, const SpreadsheetText& text) {
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (raw == nullptr) throw std::runtime_error("Unable to create file \"" + path + "\"");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // the pieces are large already
  bool written = true;
  text.WriteTo([&](std::string_view piece) {
    written = written && std::fwrite(piece.data(), 1, piece.size(), file.get()) == piece.size();
  });
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) throw std::runtime_error("Error while writing occurred. (Disk full?)");
}

}  // namespace ionlog
