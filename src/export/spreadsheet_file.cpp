#include "export/spreadsheet_file.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ionlog {

void WriteSpreadsheetFile(const std::string& path, std::string_view text) {
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (raw == nullptr) throw std::runtime_error("Unable to create file \"" + path + "\"");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
                       std::fflush(file.get()) == 0;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) throw std::runtime_error("Error while writing occurred. (Disk full?)");
}

}  // namespace ionlog
