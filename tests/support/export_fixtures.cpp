// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures shared by the export tests.
#include "support/export_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "storage/table_file.h"
#include "support/eventually.h"

namespace ionlog::test {

// Builds measurement rows, stores them in data files and runs outside programs over the results.
// The row builders start from SampleMeasurement and change some fields; MakeDataFile appends such
// rows and returns once a fresh reader counts them all. RunCommand is the way to the shell for the
// xmllint and soffice helpers, with ShellQuote protecting file names. CalcCsv returns raw CSV
// text, which ParseCsv can split into cells for comparison.
MeasurementRecord Measurement(int index, std::string note) {
  MeasurementRecord record = SampleMeasurement(index);
  record.ndev = 1207;
  record.mode = 3;
  record.ion = "NO₃ˉ";
  record.note = std::move(note);
  return record;
}

MeasurementRecord TimedMeasurement(int chan, std::string unit, std::string value, std::string time,
                                   std::string t) {
  MeasurementRecord record = SampleMeasurement(0);
  record.ndev = 1234;
  record.chan = chan;
  record.unit = std::move(unit);
  record.ion = "K⁺";
  record.value = std::move(value);
  record.t = std::move(t);
  record.dev_time = record.time = std::move(time);
  record.dev_date = record.date = "14.12.24";
  return record;
}

void MakeDataFile(MeasurementTable& table, RecordingDataFileHost& host, const std::string& path,
                  const std::vector<MeasurementRecord>& records) {
  NewDataFile(table, host, path);
  for (const MeasurementRecord& record : records) AppendMeasurement(table, record);
  WaitUntilReadersSeeEveryRow(table);
}

int RunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string text;
  std::array<char, 4096> buffer;
  // Reading goes on to the end of the output before pclose, since a command that fills the pipe
  // would otherwise block and not finish.
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    text.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  // A shell ended by a signal has no exit status, so it is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string XmllintErrors(const std::string& path) {
  std::string output;
  const int status = RunCommand("xmllint --noout " + ShellQuote(path), &output);
  if (status == 0) return {};
  // An empty result means well-formed, so a failure that printed nothing must still give some
  // text.
  return output.empty() ? "xmllint exit status " + std::to_string(status) : output;
}

bool HaveSoffice() { return RunCommand("command -v soffice") == 0; }

std::string CalcCsv(const std::string& xls_path, const std::string& out_dir) {
  // A private profile in a private HOME keeps parallel runs apart.
  const std::string home = out_dir + "/home";
  std::filesystem::create_directories(home);
  const std::string command =
      "HOME=" + ShellQuote(home) + " soffice --headless --norestore -env:UserInstallation=file://" +
      home + "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' " +
      ShellQuote(xls_path) + " --outdir " + ShellQuote(out_dir);
  std::string output;
  const int status = RunCommand(command, &output);
  // The CSV takes the source's base name: /a/run.xls is looked for as run.csv in out_dir.
  const std::string csv = out_dir + "/" + std::filesystem::path(xls_path).stem().string() + ".csv";
  if (status != 0 || !Exists(csv)) throw std::runtime_error("soffice failed: " + output);
  return ReadBytes(csv);
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote must be tested before the closing one: "a""b" gives the cell a"b, and
      // ++i skips the second quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      // A moved-from string has unspecified contents, so it is cleared before the next cell is
      // gathered.
      cell.clear();
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line end; without the skip, the LF would add a row with one empty
      // cell.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      cell += c;
    }
  }
  // Text whose last line has no line end still gives its row: "a,b" ends here with a in row and b
  // in cell.
  if (!cell.empty() || !row.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace ionlog::test
