// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot_bench_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "storage/data_files.h"
#include "storage/measurement_table.h"

namespace ionlog {

// Lets the storage layer create a file with one record, reads it back as bytes, and builds the
// whole result in memory: the original header, then the record repeated with its number, value,
// temperature and times overwritten at the offsets the table reported. The finished string
// replaces the one-record file in a single write.
void MakeTrendFile(const std::string& path, int rows) {
  std::vector<FieldInfo> fields;
  {
    MeasurementTable table;
    CreateDataFile(table, path);
    MeasurementRecord record;
    record.ndev = 1234;
    record.mode = 3;
    record.chan = 2;
    record.unit = "pX";
    record.ion = "K⁺";
    record.note = "  ";
    AppendMeasurement(table, record);
    // Copied out because the offsets are needed after the table's scope ends, which comes before
    // the file is read back.
    fields = table.Fields();
  }
  const auto field = [&fields](const char* name) {
    for (const FieldInfo& f : fields) {
      if (f.name == name) return f;
    }
    return FieldInfo{};
  };
  const FieldInfo n = field("N"), value = field("VALUE"), t = field("T"),
                  dev_time = field("DEV_TIME"), dev_date = field("DEV_DATE"), time = field("TIME"),
                  date = field("DATE");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Little-endian; the casts keep bytes above 0x7F from sign-extending. Bytes 0x41 0x01 would give
  // 321.
  const std::size_t header =
      static_cast<std::uint8_t>(bytes[8]) | static_cast<std::uint8_t>(bytes[9]) << 8;
  const std::size_t length =
      static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8;
  const std::string record = bytes.substr(header, length);
  std::string out = bytes.substr(0, header);
  out.reserve(header + std::size_t(rows) * length + 1);
  const auto put = [](std::string& copy, const FieldInfo& f, const char* text) {
    // Blanks the full width first, so a shorter text leaves nothing of the template's value
    // behind.
    std::memset(&copy[f.offset], ' ', f.width);
    std::memcpy(&copy[f.offset], text, std::min<std::size_t>(std::strlen(text), f.width));
  };
  char text[64];
  for (int row = 0; row < rows; ++row) {
    std::string copy = record;
    // The modulo keeps the number within the five bytes copied: row 99999 writes "    0".
    std::snprintf(text, sizeof text, "%5d", (row + 1) % 100000);
    std::memcpy(&copy[n.offset], text, 5);
    const double x = 3.5 + row * 2e-7 + 0.3 * std::sin(row * 0.01) + 0.05 * std::sin(row * 1.3);
    if (row % 1000 == 999) {
      put(copy, value, "  -- ");
    } else {
      std::snprintf(text, sizeof text, "%4.2f ", x);
      put(copy, value, text);
    }
    std::snprintf(text, sizeof text, "%.2f °C", 21 + std::sin(row * 0.0001));
    put(copy, t, text);
    // From 01.01.24 00:00:00, three seconds a row.
    const long long seconds = row * 3LL;
    const long long day = seconds / 86400;
    // February has 29 days, as 2024 is a leap year. Row 999999 falls on day 34, which becomes
    // 04.02.24.
    const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    long long d = day;
    while (month < 11 && d >= month_days[month]) d -= month_days[month++];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(seconds / 3600 % 24),
                  int(seconds / 60 % 60), int(seconds % 60));
    put(copy, dev_time, text);
    put(copy, time, text);
    std::snprintf(text, sizeof text, "%02d.%02d.24", int(d + 1), month + 1);
    put(copy, dev_date, text);
    put(copy, date, text);
    out += copy;
  }
  out += '\x1A';
  // The copied header still counts one record. The count is stored low byte first: 1,000,000
  // becomes 40 42 0F 00.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

}  // namespace ionlog
