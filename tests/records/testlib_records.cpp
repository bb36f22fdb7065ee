// SPDX-License-Identifier: GPL-3.0-or-later
#include "testlib_records.h"

#include <sstream>
#include <stdexcept>

#include "records/journal_entry.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "storage/table_file.h"
#include "support/files.h"
#include "support/measurements.h"

namespace ionlog::test {

namespace {

std::uint32_t Get(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Layout {
  std::size_t header = 0;
  std::size_t length = 0;
  std::uint32_t count = 0;
};

Layout LayoutOf(const std::string& bytes) {
  return {Get(bytes, 8, 2), Get(bytes, 10, 2), Get(bytes, 4, 4)};
}

}  // namespace

void MakeJournaledFile(const std::string& path, int rows) {
  MeasurementTable table;
  TableJournal journal(table, "ionlog-test");
  journal.SetSample("S-1");
  CreateDataFile(table, path);
  for (int i = 1; i <= rows; ++i) AppendMeasurement(table, SampleMeasurement(i));
  if (rows >= 3) {
    journal.SetReason("typo");
    table.SetRowField(1, "NOTE", "checked");
    journal.SetReason("bubble in the cell");
    table.MoveToRow(2);
    table.Delete();
  }
  table.Close();
}

std::vector<std::string> JournalLines(const std::string& data_file) {
  std::istringstream in(ReadBytes(JournalPathOf(data_file)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteJournalLines(const std::string& data_file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteBytes(JournalPathOf(data_file), text);
}

std::vector<JournalDetails> JournalEntries(const std::string& data_file) {
  std::vector<JournalDetails> entries;
  JournalReader reader;
  for (const std::string& line : JournalLines(data_file)) entries.push_back(reader.Read(line));
  return entries;
}

void PutFieldInFile(const std::string& path, std::int64_t record, const std::string& field,
                    const std::string& text) {
  int offset = -1;
  int width = 0;
  {
    const auto table = OpenTableFile(path, OpenMode::kReadOnly);
    for (const FieldInfo& info : table->Fields()) {
      if (info.name == field) {
        offset = info.offset;
        width = info.width;
      }
    }
  }
  if (offset < 0) throw std::invalid_argument("no field " + field);
  std::string bytes = ReadBytes(path);
  const Layout layout = LayoutOf(bytes);
  std::string value = text;
  value.resize(static_cast<std::size_t>(width), ' ');
  bytes.replace(layout.header + (record - 1) * layout.length + offset, value.size(), value);
  WriteBytes(path, bytes);
}

void PutFlagInFile(const std::string& path, std::int64_t record, char flag) {
  std::string bytes = ReadBytes(path);
  const Layout layout = LayoutOf(bytes);
  bytes[layout.header + (record - 1) * layout.length] = flag;
  WriteBytes(path, bytes);
}

void AppendCopyOfLastRecord(const std::string& path) {
  std::string bytes = ReadBytes(path);
  const Layout layout = LayoutOf(bytes);
  const std::size_t end = layout.header + layout.count * layout.length;
  std::string last = bytes.substr(end - layout.length, layout.length);
  last[0] = ' ';
  bytes = bytes.substr(0, end) + last + "\x1A";
  Put32(bytes, 4, layout.count + 1);
  WriteBytes(path, bytes);
}

void DropLastRecord(const std::string& path) {
  std::string bytes = ReadBytes(path);
  const Layout layout = LayoutOf(bytes);
  bytes = bytes.substr(0, layout.header + (layout.count - 1) * layout.length) + "\x1A";
  Put32(bytes, 4, layout.count - 1);
  WriteBytes(path, bytes);
}

}  // namespace ionlog::test
