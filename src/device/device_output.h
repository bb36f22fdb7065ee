// SPDX-License-Identifier: GPL-3.0-or-later
// What the device operations tell the operator while they run: the part of a
// worker's host that an exchange with the meter needs.
#pragma once

#include <string>

#include "common/measurement_record.h"

namespace ionlog {

class DeviceOutput {
 public:
  virtual ~DeviceOutput() = default;

  // Panel 1 of the status bar shows text.
  virtual void ShowStatus(const std::string& text) = 0;
  // Stores record as the next row of the data file (N one above the last row's)
  // and, when show_row, lets the grid show it as the current row. Throws
  // std::exception carrying the operator's message when the row was not stored
  // (a field missing in the open file, a write error): nothing of it is kept.
  virtual void AppendMeasurement(const MeasurementRecord& record, bool show_row) = 0;
  // No wait. Red while a reply is awaited, the normal colour again afterwards.
  virtual void ActivityIndicator(bool red) = 0;
  // No wait. The progress bar advances by one step of 10 (of 512).
  virtual void ProgressStep() = 0;
  // An information message box with an OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace ionlog
