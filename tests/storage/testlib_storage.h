// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the storage tests: a fixed clock, a filled measurement file and
// what a second process sees of a data file.
#pragma once

#include <cstdint>
#include <string>

#include "common/local_clock.h"
#include "common/measurement_record.h"
#include "files/data_file_controller.h"
#include "storage/data_files.h"
#include "support/files.h"
#include "support/measurements.h"

namespace ionlog::test {

// Sets the storage clock for the lifetime of the object.
class FixedClock {
 public:
  explicit FixedClock(LocalDateTime now);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

// 27 August 2010, 14:05:33.
LocalDateTime August27();

// What a second process sees of the data file at path: "opened for writing;"
// or the error of opening it for writing and ";", then "rows=N;bytes=B" as a
// read-only open and the file's bytes show it.
std::string SecondProcessView(const std::string& path);
// The data file at path after its writer was killed having reported stored
// rows: all of them and any row after them are there, numbered 1, 2, ..., for
// a reader and after the writer's next open, which leaves the file whole and
// its header counting every row.
void ExpectRowsOfAKilledWriter(const std::string& path, std::int64_t stored);

}  // namespace ionlog::test
