// SPDX-License-Identifier: GPL-3.0-or-later
// A data file of many rows for the plot benchmarks: one channel in pX with a
// slow drift, a ripple and every 1000th value "  -- ", a temperature, one row
// every three seconds; written as bytes (a real first record copied with its
// fields changed), as a long run of the meter leaves it.
#pragma once

#include <string>

namespace ionlog {

void MakeTrendFile(const std::string& path, int rows);

}  // namespace ionlog
