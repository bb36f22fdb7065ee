// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli dump FILE.dbf: the live rows as the copy button puts them on the
// clipboard (default grid columns, title line, TAB after each value, CR LF),
// printed as they are read. FILE.dbf is only read: no lock, nothing written, so
// it may be read-only or in use by the window or a running poll.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "export/clipboard_text.h"
#include "export/grid_column.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"

namespace ionlog::cli {
namespace {

struct DumpOptions {
  std::string file;
};

void DeclareDump(CLI::App& command, DumpOptions& options) {
  command.add_option("FILE.dbf", options.file, "the data file, only read")->required();
}

int RunDump(const DumpOptions& dump) {
  MeasurementTable table;
  table.Open(ToNarrowPath(dump.file), OpenMode::kReadOnly);
  const auto cannot_write = [] { return std::runtime_error("cannot write to standard output"); };
  // The pieces are large already: no second buffer in between.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  WriteClipboardText(DefaultGridColumns(), table, [&](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) throw cannot_write();
  });
  if (std::fflush(stdout) != 0) throw cannot_write();
  return 0;
}

const CliRegistrar kDump(MakeCliCommand(
    "dump", "print the live rows as the clipboard text (nothing for a table without records)",
    DeclareDump, RunDump));

}  // namespace
}  // namespace ionlog::cli
