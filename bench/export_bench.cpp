// SPDX-License-Identifier: GPL-3.0-or-later
// Building and writing the XML spreadsheet of a 200,000-row data file, against
// the physical limit: reading the data file once and writing the same number of
// bytes once, both through a megabyte buffer as cat does. Also shown: the same
// on a table that is open already, as the window's Save as finds it (opening
// reads the data file once more, to find the rows marked deleted), and reading
// every exported field through the table, which no export can go below.
// Usage: export_bench [ROWS] [FOLDER]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_rows.h"
#include "export/grid_column.h"
#include "export/spreadsheet_file.h"
#include "export/spreadsheet_text.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "support/measurements.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBufferSize = 1 << 20;


double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Reads the file through buffer, as cat does.
void ReadOnce(const std::string& path, std::string& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  while (ssize_t n = ::read(fd, buffer.data(), buffer.size())) {
    if (n < 0) throw std::runtime_error("cannot read " + path);
  }
  ::close(fd);
}

// Writes size bytes to a new file, buffer after buffer.
void WriteOnce(const std::string& path, const std::string& buffer, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, buffer.data(), std::min(buffer.size(), size - done));
    if (n <= 0) throw std::runtime_error("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
  const std::string folder =
      argc > 2 ? argv[2]
               : (std::filesystem::temp_directory_path() / "ionlog-export-bench").string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string data = folder + "/data.dbf";
  const std::string xls = folder + "/out.xls";
  const std::string reference_out = folder + "/reference.out";

  {
    ionlog::MeasurementTable table;
    ionlog::CreateDataFile(table, data);
    for (int i = 0; i < rows; ++i) ionlog::AppendMeasurement(table, ionlog::bench::BenchRow(i));
  }
  const auto columns = ionlog::DefaultGridColumns();
  std::string buffer(kBufferSize, 'x');

  double ours = 1e9, limit = 1e9, on_open = 1e9, scan = 1e9;
  std::size_t document_size = 0;
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove(xls);
    auto start = Clock::now();
    {
      ionlog::MeasurementTable table;
      table.Open(data);
      const ionlog::SpreadsheetText text = ionlog::BuildSpreadsheetText(columns, table);
      ionlog::WriteSpreadsheetFile(xls, text, table);
      document_size = text.size();
    }
    ours = std::min(ours, Seconds(start));

    std::filesystem::remove(reference_out);
    start = Clock::now();
    ReadOnce(data, buffer);
    WriteOnce(reference_out, buffer, document_size);
    limit = std::min(limit, Seconds(start));

    {
      ionlog::MeasurementTable table;
      table.Open(data);
      std::filesystem::remove(xls);
      start = Clock::now();
      {
        const ionlog::SpreadsheetText text = ionlog::BuildSpreadsheetText(columns, table);
        ionlog::WriteSpreadsheetFile(xls, text, table);
      }
      on_open = std::min(on_open, Seconds(start));
    }

    start = Clock::now();
    {
      ionlog::MeasurementTable table;
      table.Open(data);
      const std::vector<int> positions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
      std::vector<std::string_view> texts(positions.size());
      std::size_t bytes = 0;
      for (table.First(); !table.Eof(); table.Next()) {
        table.FieldTextViewsAt(positions, texts);
        for (std::string_view text : texts) bytes += text.size();
      }
      if (bytes == 0) throw std::runtime_error("nothing read");
    }
    scan = std::min(scan, Seconds(start));
  }

  std::printf("rows %d, data file %.1f MB, document %.1f MB (best of 5 rounds)\n", rows,
              std::filesystem::file_size(data) / 1e6, document_size / 1e6);
  std::printf("limit: read the data file once + write as many bytes once: %.3f s\n", limit);
  std::printf(
      "ours: open + build + write the spreadsheet:              %.3f s  ratio %.2f (goal <= 3)\n",
      ours, ours / limit);
  std::printf("ours on a table open already (Save as): build + write:   %.3f s  ratio %.2f\n",
              on_open, on_open / limit);
  std::printf("of which at least: open + read every field by the table:  %.3f s  ratio %.2f\n",
              scan, scan / limit);
  std::filesystem::remove_all(folder);
  return 0;
}
