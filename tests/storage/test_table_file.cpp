// SPDX-License-Identifier: GPL-3.0-or-later
// The dBase table engine: the bytes it writes, the encodings, and what it
// accepts, rejects and repairs when it opens a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "storage/field_codec.h"
#include "storage/table_file.h"
#include "support/eventually.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::August27;
using test::FixedClock;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::string Hex(std::string_view bytes) {
  std::string out;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof part, "%02X ", c);
    out += part;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

struct RawField {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

// A dBase III file built byte by byte, as another program might have written it.
std::string RawTable(unsigned char version, const std::vector<RawField>& fields,
                     const std::vector<std::string>& records, unsigned char language = 0) {
  int record_length = 1;
  for (const RawField& f : fields) record_length += f.width;
  int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string bytes(header_length, '\0');
  bytes[0] = static_cast<char>(version);
  bytes[1] = 99;
  bytes[2] = 1;
  bytes[3] = 2;
  bytes[4] = static_cast<char>(records.size());
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  bytes[10] = static_cast<char>(record_length & 0xFF);
  bytes[11] = static_cast<char>(record_length >> 8);
  bytes[29] = static_cast<char>(language);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = bytes.data() + 32 * (i + 1);
    std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 11));
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
  }
  bytes[header_length - 1] = 0x0D;
  for (const std::string& record : records) bytes += record;
  bytes += '\x1A';
  return bytes;
}

std::string MakeTable(const TempDir& dir, const std::string& name = "t.dbf") {
  std::string path = dir.File(name);
  CreateTableFile(path, MeasurementFieldDefinitions(), 3)->Close();
  return path;
}

TEST(CreateTableFile, EmptyMeasurementTableIs450BytesWithTheKnownHeader) {
  FixedClock clock(August27());
  TempDir dir;
  std::string bytes = ReadBytes(MakeTable(dir));
  ASSERT_EQ(bytes.size(), 450u);
  EXPECT_EQ(Hex(bytes.substr(0, 16)), "03 6E 08 1B 00 00 00 00 C1 01 98 01 00 00 00 00");
  EXPECT_EQ(bytes.substr(16, 16), std::string(16, '\0'));
  EXPECT_EQ(bytes[448], '\x0D');
  EXPECT_EQ(bytes[449], '\x1A');
  // DEV_TIME, the ninth descriptor.
  std::string dev_time = std::string("DEV_TIME") + std::string(3, '\0') + "C" +
                         std::string(4, '\0') + "\x08" + std::string(15, '\0');
  EXPECT_EQ(bytes.substr(32 + 32 * 8, 32), dev_time);
}

TEST(CreateTableFile, DescriptorsOfTheMeasurementTable) {
  TempDir dir;
  auto table = OpenTableFile(MakeTable(dir));
  struct Expected {
    const char* name;
    char type;
    int width;
    int offset;
  };
  const Expected expected[] = {
      {"N", 'N', 5, 1},          {"NDEV", 'N', 5, 6},   {"MODE", 'N', 5, 11},
      {"CHAN", 'N', 5, 16},      {"UNIT", 'C', 25, 21}, {"ION", 'C', 25, 46},
      {"VALUE", 'C', 25, 71},    {"T", 'C', 25, 96},    {"DEV_TIME", 'C', 8, 121},
      {"DEV_DATE", 'C', 8, 129}, {"TIME", 'C', 8, 137}, {"DATE", 'C', 8, 145},
      {"NOTE", 'C', 255, 153}};
  ASSERT_EQ(table->Fields().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const FieldInfo& f = table->Fields()[i];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.name, expected[i].name);
    EXPECT_EQ(f.type, expected[i].type);
    EXPECT_EQ(f.width, expected[i].width);
    EXPECT_EQ(f.decimals, 0);
    EXPECT_EQ(f.offset, expected[i].offset);
    EXPECT_EQ(f.kind, expected[i].type == 'N' ? FieldKind::kInt32 : FieldKind::kText);
  }
  EXPECT_EQ(table->RecordLength(), 408);
  EXPECT_EQ(table->Level(), 3);
}

TEST(CreateTableFile, LevelFourCarriesTheLanguageByte) {
  TempDir dir;
  std::string path = dir.File("iv.dbf");
  CreateTableFile(path, MeasurementFieldDefinitions(), 4, 0x57)->Close();
  std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes[0], '\x03');
  EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x57);
  EXPECT_EQ(OpenTableFile(path)->Level(), 4);
}

TEST(CreateTableFile, NormalisesFieldDefinitions) {
  struct Case {
    FieldDef def;
    char type;
    int width;
    int decimals;
  };
  const Case cases[] = {
      {{"text", FieldRequest::kText, {}, {}}, 'C', 30, 0},
      {{"wide", FieldRequest::kText, 300, {}}, 'C', 255, 0},
      {{"neg", FieldRequest::kText, -3, 2}, 'C', 0, 0},
      {{"i16", FieldRequest::kInt16, {}, {}}, 'N', 4, 0},
      {{"u16", FieldRequest::kUInt16, {}, {}}, 'N', 4, 0},
      {{"i32", FieldRequest::kInt32, {}, {}}, 'N', 9, 0},
      {{"i64", FieldRequest::kInt64, {}, {}}, 'N', 18, 0},
      {{"flt", FieldRequest::kFloat, {}, {}}, 'N', 18, 8},
      {{"flt5", FieldRequest::kFloat, 5, {}}, 'N', 5, 0},
      {{"tiny", FieldRequest::kFloat, 0, {}}, 'N', 1, 0},
      {{"huge", FieldRequest::kInt64, 25, {}}, 'N', 20, 0},
      {{"many", FieldRequest::kFloat, 5, 10}, 'N', 5, 3},
      {{"flag", FieldRequest::kLogical, 7, 2}, 'L', 1, 0},
      {{"day", FieldRequest::kDate, {}, {}}, 'D', 8, 0},
      {{"stamp", FieldRequest::kDateTime, 3, {}}, 'D', 8, 0},
      {{"averylongname", FieldRequest::kText, 3, {}}, 'C', 3, 0},
  };
  std::vector<FieldDef> defs;
  for (const Case& c : cases) defs.push_back(c.def);
  TempDir dir;
  std::string path = dir.File("norm.dbf");
  CreateTableFile(path, defs, 3)->Close();
  auto table = OpenTableFile(path);
  ASSERT_EQ(table->Fields().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FieldInfo& f = table->Fields()[i];
    SCOPED_TRACE(cases[i].def.name);
    EXPECT_EQ(f.type, cases[i].type);
    EXPECT_EQ(f.width, cases[i].width);
    EXPECT_EQ(f.decimals, cases[i].decimals);
  }
  EXPECT_EQ(table->Fields()[0].name, "TEXT");
  EXPECT_EQ(table->Fields().back().name, "AVERYLONGN");
}

TEST(AppendRecord, FileGrowsByOneRecordAndKeepsOneEndByteTheHeaderCountFollows) {
  TempDir dir;
  std::string path = MakeTable(dir);
  auto table = OpenTableFile(path);
  for (int n = 1; n <= 3; ++n) {
    std::string record = table->BlankRecord();
    EncodeInteger(std::span<char>(record.data() + 1, 5), n);
    EXPECT_EQ(table->AppendRecord(record), n);
    std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 449u + 408u * n + 1u);
    EXPECT_LE(static_cast<unsigned char>(bytes[4]), n) << "never counts a record not there";
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(bytes.substr(449 + 408 * (n - 1), 408), record);
  }
  EXPECT_EQ(table->CountRecords(), 3);
  // The background sync brings the count up to date while the file is open.
  EXPECT_TRUE(test::Eventually([&] { return ReadBytes(path)[4] == 3; }));
  table->AppendRecord(table->BlankRecord());
  table->Close();
  EXPECT_EQ(ReadBytes(path)[4], 4) << "and the close";
}

TEST(FieldCodec, IntegersAreRightAlignedAndLoseLeadingDigits) {
  struct Case {
    std::int64_t value;
    const char* bytes;
    std::int64_t reads_back;
  };
  const Case cases[] = {{7, "    7", 7},          {65535, "65535", 65535}, {100000, "00000", 0},
                        {-12345, "-2345", -2345}, {-7, "   -7", -7},       {0, "    0", 0}};
  for (const Case& c : cases) {
    char field[5];
    EncodeInteger(field, c.value);
    EXPECT_EQ(std::string_view(field, 5), c.bytes) << c.value;
    EXPECT_EQ(DecodeInteger(std::string_view(field, 5)), c.reads_back) << c.value;
  }
}

TEST(FieldCodec, ReadingNumbers) {
  EXPECT_EQ(DecodeInteger("     "), std::nullopt);
  EXPECT_EQ(DecodeInteger("  42 "), 42);
  EXPECT_EQ(DecodeInteger("00012"), 12);
  EXPECT_EQ(DecodeInteger(" 1.5 "), 0);
  EXPECT_EQ(DecodeInteger("  abc"), 0);
  EXPECT_EQ(DecodeInteger("  +-1"), 0);
  EXPECT_EQ(DecodeFloat("    3.25"), 3.25);
  EXPECT_EQ(DecodeFloat("    3,25"), 0.0);
  EXPECT_EQ(DecodeFloat("        "), std::nullopt);
  EXPECT_EQ(DecodeLogical("t"), true);
  EXPECT_EQ(DecodeLogical("N"), false);
  EXPECT_EQ(DecodeLogical(" "), std::nullopt);
}

TEST(FieldCodec, TextIsCutAtTheWidthInBytesAndKeepsLeadingBlanks) {
  char unit[25];
  EncodeText(unit, "abcdefghijklmnopqrstuvwxyz0123");  // 30 bytes
  EXPECT_EQ(std::string_view(unit, 25), "abcdefghijklmnopqrstuvwxy");
  EncodeText(unit, "мг/дм³");
  EXPECT_EQ(TrimTrailingBlanks(std::string_view(unit, 25)), "мг/дм³");
  EXPECT_EQ(std::string_view(unit, 25).substr(11), std::string(14, ' '));
  char note[255];
  EncodeText(note, "  ");
  EXPECT_TRUE(IsBlank(std::string_view(note, 255)));
  EXPECT_EQ(TrimTrailingBlanks(std::string_view(note, 255)), "");
  EncodeText(unit, "  x  ");
  EXPECT_EQ(TrimTrailingBlanks(std::string_view(unit, 25)), "  x");
}

TEST(FieldCodec, TrailingBlanksOfEveryLength) {
  // Blanks are skipped several at a time: every width, every length of text.
  for (std::size_t width = 0; width <= 40; ++width) {
    for (std::size_t length = 0; length <= width; ++length) {
      std::string field = std::string(length, 'x') + std::string(width - length, ' ');
      if (length > 1) field[0] = ' ';           // a leading blank stays
      if (length > 0) field[length - 1] = '!';  // one bit away from a blank
      const std::string_view expected = std::string_view(field).substr(0, length);
      EXPECT_EQ(TrimTrailingBlanks(field), expected) << width << " " << length;
      EXPECT_EQ(IsBlank(field), length == 0);
    }
  }
}

TEST(FieldCodec, FloatsUseAPointWhateverTheLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  char field[8];
  EncodeFloat(field, 3.14159, 2);
  EXPECT_EQ(std::string_view(field, 8), "    3.14");
  EncodeFloat(field, -1234567.5, 2);
  EXPECT_EQ(std::string_view(field, 8), "-1234567");  // first width characters
  char flag[1];
  EncodeLogical(flag, true);
  EXPECT_EQ(flag[0], 'T');
  char day[8];
  EncodeDate(day, 2010, 8, 27);
  EXPECT_EQ(std::string_view(day, 8), "20100827");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(OpenTableFile, RepairsTheRecordCountFromTheFileSize) {
  TempDir dir;
  std::string path = dir.File("count.dbf");
  test::MakeMeasurementFile(path, 7);
  std::string bytes = ReadBytes(path);
  bytes[4] = 5;
  bytes[1] = 99;  // an old date
  WriteBytes(path, bytes);
  FixedClock clock(August27());
  auto table = OpenTableFile(path);
  EXPECT_EQ(table->CountRecords(), 7);
  table->Close();
  bytes = ReadBytes(path);
  EXPECT_EQ(bytes[4], 7);
  EXPECT_EQ(Hex(bytes.substr(1, 3)), "6E 08 1B");
  EXPECT_EQ(bytes.size(), 449u + 7 * 408u + 1u);
}

TEST(OpenTableFile, CountFromSizeIgnoresATornRecordAndPutsTheEndByteAfterTheLastWhole) {
  TempDir dir;
  std::string path = dir.File("torn.dbf");
  test::MakeMeasurementFile(path, 3);
  std::string bytes = ReadBytes(path);
  bytes.pop_back();                // the end byte
  bytes += std::string(100, 'x');  // a fourth record cut short
  WriteBytes(path, bytes);
  auto table = OpenTableFile(path);
  EXPECT_EQ(table->CountRecords(), 3);
  EXPECT_EQ(ReadBytes(path)[449 + 3 * 408], '\x1A');
  EXPECT_EQ(test::FileSize(path), 449 + 3 * 408 + 1);  // the torn bytes are cut
  table->AppendRecord(table->BlankRecord());
  table->Close();
  EXPECT_EQ(ReadBytes(path).size(), 449u + 4 * 408u + 1u);
}

// A power cut can leave the size covering records that never reached the disk:
// the end byte and zeros, or zeros alone. Trailing records whose flag is no
// row's are torn, for a reader as for the writer's open, which cuts them.
TEST(OpenTableFile, TrailingRecordsWithoutARowFlagAreTornAndCut) {
  TempDir dir;
  std::string path = dir.File("cut.dbf");
  test::MakeMeasurementFile(path, 3);
  const std::string whole = ReadBytes(path);
  const std::string rows = whole.substr(0, whole.size() - 1);  // without the end byte
  const struct {
    std::string bytes;
    int records;
  } cases[] = {
      {whole + std::string(408, '\0'), 3},          // the end byte and zeros
      {rows + std::string(2 * 408 + 100, '\0'), 3},  // zeros alone, more than a record
      {rows + '*' + std::string(407, '\0'), 4},      // a deleted record is one of the file's
  };
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    EXPECT_EQ(OpenTableFile(path, OpenMode::kReadOnly)->CountRecords(), c.records);
    EXPECT_EQ(ReadBytes(path), c.bytes);
    auto table = OpenTableFile(path);
    EXPECT_EQ(table->CountRecords(), c.records);
    table->Close();
    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.size(), 449u + c.records * 408u + 1u);
    EXPECT_EQ(after.back(), '\x1A');
    EXPECT_EQ(after.substr(32, rows.size() - 32), rows.substr(32));
  }
}

TEST(OpenTableFile, ClearsAMemoBitWithoutMemoFieldsAndAProductionIndexFlagWithoutIndex) {
  TempDir dir;
  std::string path = dir.File("flags.dbf");
  std::string bytes = RawTable(0x83, {{"NAME", 'C', 4}}, {" abcd"});
  bytes[28] = 1;
  WriteBytes(path, bytes);
  auto table = OpenTableFile(path);
  EXPECT_EQ(table->Level(), 3);
  table->Close();
  bytes = ReadBytes(path);
  EXPECT_EQ(bytes[0], '\x03');
  EXPECT_EQ(bytes[28], 0);

  // With a memo field the bit is set; with the index beside it the flag stays.
  std::string memo_path = dir.File("memo.dbf");
  bytes = RawTable(0x03, {{"NAME", 'C', 4}, {"TEXT", 'M', 10}}, {});
  bytes[28] = 1;
  WriteBytes(memo_path, bytes);
  WriteBytes(dir.File("memo.mdx"), "index");
  OpenTableFile(memo_path)->Close();
  bytes = ReadBytes(memo_path);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x83);
  EXPECT_EQ(bytes[28], 1);
}

TEST(OpenTableFile, ClassifiesTheVersionByte) {
  struct Case {
    unsigned char version;
    unsigned char language;
    int level;  // 0: not a dBase file
  };
  const Case cases[] = {{0x03, 0, 3},  {0x83, 0, 3},  {0x03, 0x57, 4}, {0x8B, 0x26, 4},
                        {0x04, 0, 7},  {0x8C, 0, 7},  {0x02, 0, 25},   {0xF5, 0, 25},
                        {0x30, 0, 25}, {0x31, 0, 25}, {0xFB, 0, 3},    {0x00, 0, 0},
                        {0x01, 0, 0},  {0x06, 0, 0},  {0x07, 0, 0},    {0x40, 0, 0}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    std::string path = dir.File("v.dbf");
    // One field "A" of type C, width 1, in the descriptor layout of the level.
    std::string bytes;
    if ((c.version & 0x07) == 4) {
      bytes.assign(68 + 48 + 1, '\0');
      bytes[68] = 'A';
      bytes[68 + 32] = 'C';
      bytes[68 + 33] = 1;
    } else {
      bytes.assign(32 + 32 + 1, '\0');
      bytes[32] = 'A';
      bytes[32 + 11] = 'C';
      bytes[32 + 16] = 1;
    }
    bytes[0] = static_cast<char>(c.version);
    bytes[8] = static_cast<char>(bytes.size());
    bytes[10] = 2;
    bytes[29] = static_cast<char>(c.language);
    bytes.back() = '\x0D';
    bytes += '\x1A';
    WriteBytes(path, bytes);
    if (c.level == 0) {
      EXPECT_THROW(
          {
            try {
              OpenTableFile(path, OpenMode::kReadOnly);
            } catch (const TableError& e) {
              EXPECT_STREQ(e.what(), "Invalid DBF file.");
              throw;
            }
          },
          TableError);
    } else {
      auto table = OpenTableFile(path, OpenMode::kReadOnly);
      EXPECT_EQ(table->Level(), c.level);
      ASSERT_EQ(table->Fields().size(), 1u);
      EXPECT_EQ(table->Fields()[0].name, "A");
      EXPECT_EQ(table->CountRecords(), 0);
    }
    EXPECT_EQ(ReadBytes(path), bytes);  // never written
  }
}

TEST(OpenTableFile, RejectsWhatIsNotADbaseFileAndLeavesItUnchanged) {
  std::string valid = RawTable(0x03, {{"A", 'C', 3}, {"B", 'N', 4}}, {" abc  12"});
  std::string no_name = valid;
  no_name[32] = '\0';
  std::string bad_type = valid;
  bad_type[64 + 11] = 'X';
  std::string past_record = valid;
  past_record[64 + 16] = 9;  // B would reach past the 8-byte record
  std::string header_past_end = valid;
  header_past_end[8] = 0x10;  // 10000 bytes of header in a 106-byte file
  header_past_end[9] = 0x27;
  std::string no_fields = valid.substr(0, 32) + "\x0D\x1A";
  no_fields[8] = 33;
  no_fields[10] = 1;
  std::string lengths_0 = valid;  // "no fields, no records, nothing read"
  lengths_0[8] = lengths_0[9] = lengths_0[10] = lengths_0[11] = 0;
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"starts with 0x01", std::string("\x01") + valid.substr(1)},
      {"short header", valid.substr(0, 20)},
      {"empty field name", no_name},
      {"unknown type letter", bad_type},
      {"cut inside the descriptors", valid.substr(0, 70)},
      {"field past the record", past_record},
      {"header length past the end of the file", header_past_end},
      {"record length 1 and no fields", no_fields},
      {"header and record length 0", lengths_0},
  };
  TempDir dir;
  for (const auto& [what, bytes] : cases) {
    for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kReadOnly}) {
      SCOPED_TRACE(std::string(what) + (mode == OpenMode::kReadOnly ? ", read-only" : ""));
      std::string path = dir.File("bad.dbf");
      WriteBytes(path, bytes);
      try {
        OpenTableFile(path, mode);
        ADD_FAILURE() << "opened";
      } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "Invalid DBF file.");
      }
      EXPECT_EQ(ReadBytes(path), bytes);
    }
  }
}

TEST(OpenTableFile, ARecordLongerThanItsFieldsIsReadButNeverWritten) {
  // The header says 10-byte records; the file holds two records of 8 and a
  // third cut short, as if the header were wrong. A repair would put the end
  // mark inside the rows.
  std::string bytes =
      RawTable(0x03, {{"A", 'C', 3}, {"B", 'N', 4}}, {" abc  12", " def  34", " ghi  56"});
  bytes[10] = 10;
  TempDir dir;
  std::string path = dir.File("padded.dbf");
  WriteBytes(path, bytes);
  try {
    OpenTableFile(path);
    ADD_FAILURE() << "opened for writing";
  } catch (const TableError& e) {
    EXPECT_STREQ(e.what(), "Invalid DBF file.");
  }
  auto reader = OpenTableFile(path, OpenMode::kReadOnly);
  // (25 bytes after the header) / 10 is 2, but the second 10-byte record
  // starts with "e", no flag of a row: a trailing record like that is torn.
  ASSERT_EQ(reader->CountRecords(), 1);
  EXPECT_EQ(reader->ReadRecord(1).substr(0, 8), " abc  12");
  reader->Close();
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(OpenTableFile, ReadOnlyRepairsInMemoryAndTakesTheHeaderCountBesideAWriter) {
  TempDir dir;
  std::string path = dir.File("reader.dbf");
  test::MakeMeasurementFile(path, 3);
  std::string bytes = ReadBytes(path);
  bytes[0] = '\x83';               // a memo bit without memo fields
  bytes[4] = 1;                    // a count behind the rows in the file
  bytes += std::string(100, 'x');  // and a torn record after the end mark
  WriteBytes(path, bytes);
  // Nobody writes the file: the count comes from its size, as a writer's open
  // would repair it; nothing is written.
  EXPECT_EQ(OpenTableFile(path, OpenMode::kReadOnly)->CountRecords(), 3);
  EXPECT_EQ(ReadBytes(path), bytes);

  // A writer has the file and is one row further than its header says (the
  // header follows the records): readers take the rows the header counts.
  bytes = ReadBytes(path).substr(0, 449 + 3 * 408 + 1);
  bytes[0] = '\x03';
  bytes[4] = 3;
  WriteBytes(path, bytes);
  auto writer = OpenTableFile(path);
  std::string record = writer->BlankRecord();
  auto fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, record.data(), record.size(), 449 + 3 * 408), 408);
  ::close(fd);
  const std::string during = ReadBytes(path);
  auto reader = OpenTableFile(path, OpenMode::kReadOnly);
  EXPECT_EQ(reader->CountRecords(), 3);
  EXPECT_EQ(ReadBytes(path), during);
  writer->Close();
  EXPECT_EQ(OpenTableFile(path, OpenMode::kReadOnly)->CountRecords(), 4);
}

TEST(OpenTableFile, BesideAWriterEveryStoredRowIsSeenWithinTheSyncAndNoRecordTorn) {
  TempDir dir;
  std::string path = MakeTable(dir);
  auto writer = OpenTableFile(path);
  const std::string record = writer->BlankRecord();
  for (int n = 0; n < 5; ++n) writer->AppendRecord(record);
  // A record being written: half of it is in the file.
  auto fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, record.data(), 200, 449 + 5 * 408), 200);
  ::close(fd);
  // A follower in the writer's process, told which records are stored, takes
  // them at once, and never more than the whole records in the file.
  EXPECT_EQ(OpenTableFile(path, OpenMode::kReadOnly, 5)->CountRecords(), 5);
  EXPECT_EQ(OpenTableFile(path, OpenMode::kReadOnly, 6)->CountRecords(), 5);
  // Any other reader takes what the header counts, and every stored row once
  // the background sync has brought the count up to date.
  EXPECT_LE(OpenTableFile(path, OpenMode::kReadOnly)->CountRecords(), 5);
  EXPECT_TRUE(test::Eventually(
      [&] { return OpenTableFile(path, OpenMode::kReadOnly)->CountRecords() == 5; }));
}

TEST(OpenTableFile, ReadsNamesAndTypesOfOtherWriters) {
  TempDir dir;
  std::string path = dir.File("names.dbf");
  WriteBytes(path, RawTable(0x03,
                            {{"note", 'c', 3},
                             {"NOTE", 'C', 2},
                             {"note", 'C', 1},
                             {"AMOUNT", 'N', 12},
                             {"FLAG", 'L', 1},
                             {"PIC", 'G', 10}},
                            {}));
  auto table = OpenTableFile(path);
  std::vector<std::string> names;
  for (const FieldInfo& f : table->Fields()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NOTE", "NOTE2", "NOTE3", "AMOUNT", "FLAG", "PIC"}));
  EXPECT_EQ(table->Fields()[0].type, 'C');
  EXPECT_EQ(table->Fields()[3].kind, FieldKind::kInt64);
  EXPECT_EQ(table->Fields()[4].kind, FieldKind::kLogical);
  EXPECT_EQ(table->Fields()[5].kind, FieldKind::kOther);
}

TEST(OpenTableFile, MissingFolderAndLockedFilesFailWithTheirMessages) {
  TempDir dir;
  std::string missing = dir.File("none.dbf");
  try {
    OpenTableFile(missing);
    ADD_FAILURE();
  } catch (const TableError& e) {
    EXPECT_EQ(e.what(), "Open: file not found: \"" + missing + "\".");
  }
  try {
    OpenTableFile(dir.path());
    ADD_FAILURE();
  } catch (const TableError& e) {
    EXPECT_EQ(e.what(), "Unable to open file \"" + dir.path() + "\"\nIs a directory");
  }
  std::string path = MakeTable(dir);
  auto holder = OpenTableFile(path);
  std::string before = ReadBytes(path);
  try {
    OpenTableFile(path);
    ADD_FAILURE();
  } catch (const TableError& e) {
    EXPECT_EQ(e.what(), "Unable to open file \"" + path + "\"\n" + kHeldByWriterReason);
  }
  // Readers still get in.
  EXPECT_EQ(OpenTableFile(path, OpenMode::kReadOnly)->Fields().size(), 13u);
  EXPECT_EQ(ReadBytes(path), before);
  if (::geteuid() != 0) {  // root may write any file
    holder->Close();
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(OpenTableFile(path), TableError);
  }
}

TEST(MarkRecordDeleted, KeepsSizeAndCountAndScansSkipTheRecord) {
  TempDir dir;
  std::string path = dir.File("del.dbf");
  test::MakeMeasurementFile(path, 4);
  auto table = OpenTableFile(path);
  table->MarkRecordDeleted(2);
  std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.size(), 449u + 4 * 408u + 1u);
  EXPECT_EQ(bytes[4], 4);
  EXPECT_EQ(bytes[449 + 408], '*');
  std::vector<std::int64_t> seen;
  table->ScanLiveRecords([&](std::int64_t n, std::string_view) { seen.push_back(n); });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_EQ(table->CountRecords(), 4);
}

TEST(CreateTableFile, ReplacingAFileHeldOpenElsewhereLeavesItUntouched) {
  TempDir dir;
  std::string path = dir.File("held.dbf");
  test::MakeMeasurementFile(path, 2);
  std::string before = ReadBytes(path);
  auto holder = OpenTableFile(path);
  before = ReadBytes(path);
  EXPECT_THROW(CreateTableFile(path, MeasurementFieldDefinitions(), 3), TableError);
  EXPECT_EQ(ReadBytes(path), before);
  // In a folder that does not exist nothing is created.
  EXPECT_THROW(CreateTableFile(dir.File("no/such.dbf"), MeasurementFieldDefinitions(), 3),
               TableError);
  // kNew never touches an existing file.
  holder->Close();
  EXPECT_EQ(CreateTableFile(path, MeasurementFieldDefinitions(), 3, 0, CreateMode::kNew), nullptr);
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
}  // namespace ionlog
