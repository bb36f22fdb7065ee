#include "support/measurements.h"

namespace ionlog::test {

MeasurementRecord SampleMeasurement(int index) {
  MeasurementRecord record;
  record.ndev = 12345;
  record.mode = 1 + index % 48;
  record.chan = 1 + index % 5;
  record.unit = "мг/дм³";
  record.ion = "NO3-";
  record.value = std::to_string(index) + ",25";
  record.t = "21,5°C";
  record.dev_time = "14:05:33";
  record.dev_date = "27.08.10";
  record.time = "14:05:34";
  record.date = "27.08.10";
  record.note = "  ";
  return record;
}

}  // namespace ionlog::test
