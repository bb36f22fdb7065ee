// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements the benchmarks fill their data files with: every field set,
// Cyrillic units, the degree sign, and on every tenth row a note with "&" and "<".
#pragma once

#include <string>

#include "support/measurements.h"

namespace ionlog::bench {

inline MeasurementRecord BenchRow(int i) {
  MeasurementRecord r = test::SampleMeasurement(i);
  r.ndev = 1207;
  r.ion = "NO₃ˉ";
  r.value = std::to_string(i % 1000) + "," + std::to_string(i % 100);
  r.note = i % 10 == 0 ? "Блокнот " + std::to_string(i) + " & <проба>" : "";
  return r;
}

}  // namespace ionlog::bench
