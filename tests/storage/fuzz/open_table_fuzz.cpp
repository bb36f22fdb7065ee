// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as a table file. Opening, reading every field of
// every row, editing, deleting, appending and copying must never crash or
// hang; errors are exceptions.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "storage/measurement_table.h"

namespace {

std::string ScratchPath(const char* name) {
  const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/ionlog-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

void Exercise(const std::string& path, const std::string& copy) {
  ionlog::MeasurementTable table;
  try {
    table.Open(path);
  } catch (const std::exception&) {
    return;
  }
  const int fields = static_cast<int>(table.Fields().size());
  try {
    for (table.First(); !table.Eof(); table.Next()) {
      for (int i = 1; i <= fields; ++i) {
        table.FieldTextAt(i);
        table.FieldIntegerAt(i);
      }
    }
    for (std::int64_t row = 0; row < table.LiveCount(); row += 7) {
      for (int i = 0; i < fields; ++i) table.RowFieldText(row, i);
    }
    if (fields > 0) {
      const std::string& name = table.Fields()[0].name;
      table.Append();
      try {
        table.SetField(name, "12");
        table.SetField(name, std::int64_t{-5});
      } catch (const std::invalid_argument&) {
      }
      table.Post();
      table.First();
      table.Edit();
      table.SetField(name, "x");
      table.Post();
      table.Last();
      table.Delete();
    }
    table.CopyLiveRowsTo(copy);
  } catch (const std::exception&) {
  }
  table.Close();
  ::unlink(copy.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = ScratchPath("table.dbf");
  static const std::string copy = ScratchPath("copy.dbf");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Exercise(path, copy);
  ::unlink(path.c_str());
  return 0;
}
