// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures shared by the tests of the exports, the trend, the views and the
// window's commands: data files filled with measurements, and the outside
// programs that judge the documents (xmllint, LibreOffice).
#pragma once

#include <string>
#include <vector>

#include "common/measurement_record.h"
#include "files/data_file_controller.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "support/files.h"
#include "support/measurements.h"

namespace ionlog::test {

// The sample measurement with serial 1207, mode 3, an ion name written with a
// subscript and a superscript sign, and the given NOTE; VALUE tells the rows
// apart.
MeasurementRecord Measurement(int index, std::string note = "");

// A polled row on 14.12.24 at the time given, the meter's clock agreeing with
// the computer's.
MeasurementRecord TimedMeasurement(int chan, std::string unit, std::string value, std::string time,
                                   std::string t = "21.50 °C");

// Creates a data file at path holding the records and leaves it open as the
// current data file of table (N is 1, 2, 3, ...), once a reader in another
// process sees them all.
void MakeDataFile(MeasurementTable& table, RecordingDataFileHost& host, const std::string& path,
                  const std::vector<MeasurementRecord>& records);

// Runs a shell command; returns its exit status and, if output is given, what
// it printed on stdout and stderr.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ShellQuote(const std::string& text);

// What xmllint says about the file: empty when it is well-formed XML.
std::string XmllintErrors(const std::string& path);

// Whether LibreOffice's soffice is on PATH.
bool HaveSoffice();
// Converts an .xls file with LibreOffice Calc to CSV (UTF-8, comma, quotes) in
// out_dir and returns the CSV text; throws when the conversion fails.
std::string CalcCsv(const std::string& xls_path, const std::string& out_dir);
// Parses CSV text (quoted fields, "" inside quotes, CR LF or LF line ends)
// into rows of cells.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace ionlog::test
