// Helpers of the storage tests.
#include "testlib_storage.h"

#include "storage/measurement_table.h"

namespace ionlog::test {

FixedClock::FixedClock(LocalDateTime now) {
  SetLocalClock([now] { return now; });
}

FixedClock::~FixedClock() { SetLocalClock({}); }

LocalDateTime August27() { return {2010, 8, 27, 14, 5, 33}; }

void MakeMeasurementFile(const std::string& path, int rows) {
  CreateTableFile(path, MeasurementFieldDefinitions(), 3)->Close();
  MeasurementTable table;
  table.Open(path);
  for (int i = 0; i < rows; ++i) AppendMeasurement(table, SampleMeasurement(i));
  table.Close();
}

}  // namespace ionlog::test
