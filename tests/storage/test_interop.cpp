// SPDX-License-Identifier: GPL-3.0-or-later
// Our files read by programs written by others (python3-dbfread), and a
// dBase III file written by another program (python3-dbf) read by us.
#include <gtest/gtest.h>

#include <cstdio>

#include "storage/data_files.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::TempDir;
using test::WriteBytes;

// Debian's Python, which has the python3-dbf* packages.
constexpr char kPython[] = "/usr/bin/python3";

// Runs a Python script with the given arguments and returns its output.
std::string RunPython(const TempDir& dir, const std::string& script, const std::string& args) {
  std::string script_path = dir.File("script.py");
  WriteBytes(script_path, script);
  std::string command = std::string(kPython) + " '" + script_path + "' " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST(Interop, DbfreadReadsOurFile) {
  TempDir dir;
  test::FixedClock clock(test::August27());
  test::RecordingDataFileHost host;
  MeasurementTable table;
  std::string path = dir.File("ours.dbf");
  NewDataFile(table, host, path);
  for (int i = 0; i < 3; ++i) AppendMeasurement(table, test::SampleMeasurement(i));
  table.MoveToRow(1);
  table.Delete();
  table.Last();
  table.Edit();
  table.SetField("NOTE", "Блокнот 7");
  table.Post();
  MeasurementRecord sparse;
  sparse.ndev = 65535;
  sparse.note = "  ";
  AppendMeasurement(table, sparse);
  // Read while the file is still open: readers are not locked out.
  const std::string script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='utf-8')
print(t.dbversion, t.date, len(t), len(t.deleted), t.header.headerlen, t.header.recordlen)
print(' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
for r in t:
    print('|'.join('' if v is None else str(v) for v in r.values()))
)";
  std::string expected =
      "FoxBASE+/Dbase III plus, no memory 2010-08-27 3 1 449 408\n"
      "N:N:5:0 NDEV:N:5:0 MODE:N:5:0 CHAN:N:5:0 UNIT:C:25:0 ION:C:25:0 VALUE:C:25:0 T:C:25:0 "
      "DEV_TIME:C:8:0 DEV_DATE:C:8:0 TIME:C:8:0 DATE:C:8:0 NOTE:C:255:0\n"
      "1|12345|1|1|мг/дм³|NO3-|0,25|21,5°C|14:05:33|27.08.10|14:05:34|27.08.10|\n"
      "3|12345|3|3|мг/дм³|NO3-|2,25|21,5°C|14:05:33|27.08.10|14:05:34|27.08.10|Блокнот 7\n"
      "4|65535|0|0|||||||||\n";
  EXPECT_EQ(RunPython(dir, script, "'" + path + "'"), expected);
}

TEST(Interop, WeOpenADbaseIIIFileOfPythonDbf) {
  TempDir dir;
  std::string path = dir.File("theirs.dbf");
  const std::string script = R"(
import sys, datetime, dbf
t = dbf.Table(sys.argv[1], 'NAME C(10); AMOUNT N(8,2); COUNT N(5,0); FLAG L; BORN D; LONGCOUNT N(12,0)',
              dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Alpha', 12.5, 42, True, datetime.date(2010, 8, 27), 123456789012))
t.append(('Beta', -3.25, -7, False, None, 0))
t.append(('Gamma', None, None, None, None, None))
dbf.delete(t[1])
t.close()
)";
  RunPython(dir, script, "'" + path + "'");
  MeasurementTable table;
  table.Open(path);
  EXPECT_EQ(table.Level(), 3);
  struct Expected {
    const char* name;
    char type;
    int width;
    int decimals;
    FieldKind kind;
  };
  const Expected fields[] = {
      {"NAME", 'C', 10, 0, FieldKind::kText},  {"AMOUNT", 'N', 8, 2, FieldKind::kFloat},
      {"COUNT", 'N', 5, 0, FieldKind::kInt32}, {"FLAG", 'L', 1, 0, FieldKind::kLogical},
      {"BORN", 'D', 8, 0, FieldKind::kDate},   {"LONGCOUNT", 'N', 12, 0, FieldKind::kInt64}};
  ASSERT_EQ(table.Fields().size(), std::size(fields));
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const FieldInfo& f = table.Fields()[i];
    EXPECT_EQ(f.name, fields[i].name);
    EXPECT_EQ(f.type, fields[i].type);
    EXPECT_EQ(f.width, fields[i].width);
    EXPECT_EQ(f.decimals, fields[i].decimals);
    EXPECT_EQ(f.kind, fields[i].kind);
  }
  EXPECT_EQ(table.RecordCount(), 3);
  ASSERT_EQ(table.LiveCount(), 2);
  table.First();
  EXPECT_EQ(table.FieldText("NAME"), "Alpha");
  EXPECT_EQ(table.FieldText("AMOUNT"), "12.50");
  EXPECT_EQ(table.FieldInteger("COUNT"), 42);
  EXPECT_EQ(table.FieldText("FLAG"), "True");
  EXPECT_EQ(table.FieldText("BORN"), "20100827");
  EXPECT_EQ(table.FieldInteger("LONGCOUNT"), 123456789012);
  table.Next();
  EXPECT_EQ(table.FieldText("NAME"), "Gamma");
  EXPECT_TRUE(table.FieldIsBlank("AMOUNT"));
  EXPECT_EQ(table.FieldText("FLAG"), "False");  // their '?' for "unknown" is not 'T'

  EXPECT_EQ(table.FieldText("COUNT"), "");
  EXPECT_EQ(table.FieldText("BORN"), "");

  // Our copy of their file reads back the same in their reader.
  std::string copy = dir.File("copy.dbf");
  table.CopyLiveRowsTo(copy);
  table.Close();
  const std::string reader = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1]):
    print('|'.join('' if v is None else str(v) for v in r.values()))
)";
  EXPECT_EQ(RunPython(dir, reader, "'" + copy + "'"),
            "Alpha|12.5|42|True|2010-08-27|123456789012\nGamma|||False||\n");
}

}  // namespace
}  // namespace ionlog
