// SPDX-License-Identifier: GPL-3.0-or-later
// The other process of the Windows process tests.
//   append PATH   appends sample rows to the data file at PATH for ever,
//                 printing each stored row's number on a line of its own
//   second PATH   tries to open PATH for writing, then reads it; prints what
//                 happened as "<open result>;rows=N;bytes=B"
#include <cstdio>
#include <exception>
#include <string>

#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "testlib_storage.h"

int main(int argc, char** argv) {
  using namespace ionlog;
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const std::string path = argv[2];
  try {
    if (mode == "append") {
      MeasurementTable table;
      table.Open(path);
      for (int n = 1;; ++n) {
        AppendMeasurement(table, test::SampleMeasurement(n));
        std::printf("%d\n", n);
        std::fflush(stdout);
      }
    }
    if (mode == "second") {
      std::fputs(test::SecondProcessView(path).c_str(), stdout);
      return 0;
    }
  } catch (const std::exception& e) {
    std::printf("exception: %s", e.what());
    return 1;
  }
  return 2;
}
