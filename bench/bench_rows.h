// The measurements the benchmarks fill their data files with: every field set,
// Cyrillic units, the degree sign, and on every tenth row a note with "&" and "<".
#pragma once

#include <string>

#include "common/measurement_record.h"

namespace ionlog::bench {

inline MeasurementRecord BenchRow(int i) {
  MeasurementRecord r;
  r.ndev = 1207;
  r.mode = 1 + i % 48;
  r.chan = 1 + i % 5;
  r.unit = "мг/дм³";
  r.ion = "NO₃ˉ";
  r.value = std::to_string(i % 1000) + "," + std::to_string(i % 100);
  r.t = "21,5°C";
  r.dev_time = "14:05:33";
  r.dev_date = "27.08.10";
  r.time = "14:05:34";
  r.date = "27.08.10";
  if (i % 10 == 0) r.note = "Блокнот " + std::to_string(i) + " & <проба>";
  return r;
}

}  // namespace ionlog::bench
