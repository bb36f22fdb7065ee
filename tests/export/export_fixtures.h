// Fixtures shared by the export tests (core and Qt): a temporary folder, data
// files filled with measurements, a recording data-file host, and the outside
// programs that judge the documents (xmllint, LibreOffice).
#pragma once

#include <string>
#include <vector>

#include "storage/data_files.h"
#include "common/measurement_record.h"
#include "storage/measurement_table.h"

namespace ionlog::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

class RecordingHost : public DataFileHost {
 public:
  void SetWindowTitle(const std::string& text) override { title = text; }
  std::string SettingDb() const override { return db; }
  void SetSettingDb(const std::string& path) override { db = path; }
  std::string ProgramFolder() const override { return program_folder; }

  std::string title;
  std::string db;
  std::string program_folder = "/opt/ionlog/";
};

// A polled measurement with Cyrillic texts, the degree sign and a blank NOTE;
// VALUE tells the rows apart.
MeasurementRecord Measurement(int index, std::string note = "");

// A polled row on 14.12.24 at the time given, the meter's clock agreeing with
// the computer's.
MeasurementRecord TimedMeasurement(int chan, std::string unit, std::string value, std::string time,
                                   std::string t = "21.50 °C");

// Creates a data file at path holding the records and leaves it open as the
// current data file of table (N is 1, 2, 3, ...).
void MakeDataFile(MeasurementTable& table, RecordingHost& host, const std::string& path,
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
