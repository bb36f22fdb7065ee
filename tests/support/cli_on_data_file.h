// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli run from outside over a data file in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storage/measurement_table.h"
#include "support/export_fixtures.h"

namespace ionlog::test {

inline const std::string kCli = std::string(IONLOG_BINARY_DIR) + "/tools/ionlog-cli/ionlog-cli";

class CliOnDataFile : public ::testing::Test {
 protected:
  // Runs ionlog-cli with the arguments (already quoted for the shell); its
  // exit status, and what it printed when output is given.
  static int Cli(const std::string& args, std::string* output = nullptr) {
    return RunCommand(ShellQuote(kCli) + " " + args, output);
  }

  TempDir dir_;
  RecordingDataFileHost host_;
  MeasurementTable table_;
  const std::string data_ = dir_.File("ДАННЫЕ 1.DBF");
};

}  // namespace ionlog::test
