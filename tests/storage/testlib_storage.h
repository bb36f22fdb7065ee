// Helpers of the storage tests: a fixed clock and a filled measurement file.
#pragma once

#include <string>

#include "app/files/data_file_controller.h"
#include "common/local_clock.h"
#include "common/measurement_record.h"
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

// Creates the measurement table at path with n sample rows.
void MakeMeasurementFile(const std::string& path, int rows);

}  // namespace ionlog::test
