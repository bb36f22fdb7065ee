// SPDX-License-Identifier: GPL-3.0-or-later
// The data files: automatic names, New/Open/Close with the title and DB,
// the dBase copy, and storing measurements.
#include <gtest/gtest.h>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::Exists;
using test::FileSize;
using test::FixedClock;
using test::ReadBytes;
using test::RecordingDataFileHost;
using test::TempDir;
using test::WriteBytes;

constexpr char kTitle[] = "Чтение данных - ";

class DataFilesTest : public ::testing::Test {
 protected:
  DataFilesTest() { host_.program_folder = dir_.path(); }

  TempDir dir_;
  RecordingDataFileHost host_;
  MeasurementTable table_;
};

TEST_F(DataFilesTest, AutomaticNameBesideTheProgram) {
  FixedClock clock(test::August27());
  EXPECT_EQ(AutomaticFolderName(test::August27()), "Data 27 08 2010 14 05 33");
  NewDataFile(table_, host_, "");
  std::string path = dir_.File("Data 27 08 2010 14 05 33/DATA 1.DBF");
  EXPECT_EQ(table_.Path(), path);
  EXPECT_EQ(FileSize(path), 450);
  EXPECT_EQ(host_.Title(), kTitle + path);
  EXPECT_EQ(host_.db, path);
  EXPECT_TRUE(table_.Eof());
}

TEST_F(DataFilesTest, TwoAutomaticFilesInOneSecondNeverEmptyTheFirst) {
  FixedClock clock(test::August27());
  NewDataFile(table_, host_, "");
  std::string first = table_.Path();
  AppendMeasurement(table_, test::SampleMeasurement(1));
  CloseDataFile(table_);
  std::string kept = ReadBytes(first);
  NewDataFile(table_, host_, "");
  EXPECT_EQ(table_.Path(), dir_.File("Data 27 08 2010 14 05 33/DATA 2.DBF"));
  EXPECT_EQ(ReadBytes(first), kept);
}

TEST_F(DataFilesTest, AutomaticFolderGoesToTheDocumentsWhenTheProgramFolderIsNotWritable) {
  FixedClock clock(test::August27());
  // A plain file stands in for a folder nobody can create anything in (as
  // root, permissions would not stop us).
  host_.program_folder = dir_.File("not-a-folder");
  WriteBytes(host_.program_folder, "x");
  host_.documents_folder = dir_.File("Документы");
  NewDataFile(table_, host_, "");
  EXPECT_EQ(table_.Path(), dir_.File("Документы/Data 27 08 2010 14 05 33/DATA 1.DBF"));
}

TEST_F(DataFilesTest, ChosenNameReplacesAnExistingFileAndNormalisesSeparators) {
  std::string path = dir_.File("chosen.dbf");
  test::MakeMeasurementFile(path, 3);
  std::string name = dir_.path() + "\\chosen.dbf";
  NewDataFile(table_, host_, name);
  EXPECT_EQ(table_.Path(), path);
  EXPECT_EQ(FileSize(path), 450);
  EXPECT_EQ(host_.Title(), kTitle + path);
}

TEST_F(DataFilesTest, FailedNewLeavesNoTableTheTitleAndOtherFilesAlone) {
  NewDataFile(table_, host_, dir_.File("current.dbf"));
  std::size_t titles = host_.titles.size();
  std::string db = host_.db;
  // A folder that does not exist.
  EXPECT_THROW(NewDataFile(table_, host_, dir_.File("missing/x.dbf")), TableError);
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_FALSE(Exists(dir_.File("missing")));
  // A file held for writing by someone else.
  std::string held = dir_.File("held.dbf");
  test::MakeMeasurementFile(held, 2);
  std::string before = ReadBytes(held);
  MeasurementTable other;
  other.Open(held);
  try {
    NewDataFile(table_, host_, held);
    ADD_FAILURE();
  } catch (const TableError& e) {
    EXPECT_EQ(e.what(), "Unable to open file \"" + held + "\"\n" + kHeldByWriterReason + "\n" +
                            KeptSentence(held));
  }
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(host_.titles.size(), titles);
  EXPECT_EQ(host_.db, db);
  other.Close();
  EXPECT_EQ(ReadBytes(held).substr(32), before.substr(32));  // the other's open stamped the date
}

TEST_F(DataFilesTest, OpeningMissingOrBrokenFiles) {
  std::string good = dir_.File("good.dbf");
  test::MakeMeasurementFile(good, 1);
  OpenDataFile(table_, host_, good);
  EXPECT_EQ(host_.db, good);
  EXPECT_EQ(host_.Title(), kTitle + good);

  OpenDataFile(table_, host_, dir_.File("gone.dbf"));
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(host_.Title(), " ");
  EXPECT_EQ(host_.db, good);
  OpenDataFile(table_, host_, dir_.path());  // a folder is not a file
  EXPECT_EQ(host_.Title(), " ");

  OpenDataFile(table_, host_, good);
  std::string broken = dir_.File("broken.dbf");
  WriteBytes(broken, "\x01 not a table at all, but longer than a header");
  std::size_t titles = host_.titles.size();
  try {
    OpenDataFile(table_, host_, broken);
    ADD_FAILURE();
  } catch (const TableError& e) {
    EXPECT_EQ(e.what(), "Invalid DBF file.\n" + broken);  // the engine's words and the file
  }
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(host_.titles.size(), titles);
  EXPECT_EQ(host_.db, good);

  OpenDataFile(table_, host_, good);
  CloseDataFile(table_);
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(host_.Title(), kTitle + good);
  EXPECT_EQ(host_.db, good);
}

TEST_F(DataFilesTest, MeasurementsAreNumberedFromTheLastLiveRow) {
  NewDataFile(table_, host_, dir_.File("n.dbf"));
  MeasurementRecord record = test::SampleMeasurement(0);
  record.value.clear();
  AppendMeasurement(table_, record);
  AppendMeasurement(table_, test::SampleMeasurement(1));
  EXPECT_EQ(table_.FieldText("N"), "2");  // the new row is current
  table_.First();
  EXPECT_EQ(table_.FieldText("N"), "1");
  EXPECT_EQ(table_.FieldText("VALUE"), "");
  EXPECT_EQ(table_.FieldText("NOTE"), "");
  EXPECT_EQ(table_.FieldText("UNIT"), "мг/дм³");
  for (table_.First(); !table_.Eof();) table_.Delete();  // Clear
  AppendMeasurement(table_, test::SampleMeasurement(2));
  EXPECT_EQ(table_.FieldText("N"), "1");
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(FileSize(table_.Path()), 449 + 3 * 408 + 1);
}

TEST_F(DataFilesTest, NumberWrapsAfterFiveDigits) {
  NewDataFile(table_, host_, dir_.File("wrap.dbf"));
  table_.Append();
  table_.SetField("N", std::int64_t{99999});
  table_.Post();
  AppendMeasurement(table_, test::SampleMeasurement(0));
  EXPECT_EQ(table_.FieldText("N"), "0");  // 100000 keeps "00000"
  AppendMeasurement(table_, test::SampleMeasurement(0));
  EXPECT_EQ(table_.FieldText("N"), "1");
}

TEST_F(DataFilesTest, RowsAreNumberedFromTheFieldNamedNWhereverItStands) {
  struct Case {
    const char* where;
    int n_position;  // 1 is the first field
  } const cases[] = {{"first", 1}, {"second", 2}, {"last", 13}};
  // One table for every case: each file it opens gets its own field positions.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<FieldDef> fields = MeasurementFieldDefinitions();
    const FieldDef n = fields.front();
    fields.erase(fields.begin());
    fields.insert(fields.begin() + (c.n_position - 1), n);
    const std::string path = dir_.File(std::string(c.where) + ".dbf");
    CreateTableFile(path, fields, 3)->Close();
    OpenDataFile(table_, host_, path);
    ASSERT_EQ(table_.FieldIndex("N"), c.n_position - 1);
    table_.Append();
    table_.SetField("N", std::int64_t{7});
    table_.SetField("NDEV", std::int64_t{1234});
    table_.Post();

    const MeasurementRecord record = test::SampleMeasurement(3);
    AppendMeasurement(table_, record);
    EXPECT_EQ(table_.FieldText("N"), "8");
    EXPECT_EQ(table_.FieldText("NDEV"), "12345");
    EXPECT_EQ(table_.FieldText("MODE"), "4");
    EXPECT_EQ(table_.FieldText("CHAN"), "4");
    EXPECT_EQ(table_.FieldText("UNIT"), record.unit);
    EXPECT_EQ(table_.FieldText("VALUE"), record.value);
    EXPECT_EQ(table_.FieldText("DATE"), record.date);
    AppendMeasurement(table_, record);
    EXPECT_EQ(table_.FieldText("N"), "9");
  }
}

TEST_F(DataFilesTest, AForeignFileLackingAFieldIsNeverHalfWritten) {
  std::string path = dir_.File("foreign.dbf");
  std::vector<FieldDef> fields = MeasurementFieldDefinitions();
  fields.erase(fields.begin() + 7);  // T
  CreateTableFile(path, fields, 3)->Close();
  OpenDataFile(table_, host_, path);
  table_.Append();
  table_.SetField("N", std::int64_t{4});
  table_.Post();
  test::WaitUntilReadersSeeEveryRow(table_);  // the header, too, is as it stays
  std::string before = ReadBytes(path);
  try {
    AppendMeasurement(table_, test::SampleMeasurement(0));
    ADD_FAILURE();
  } catch (const FieldNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("\"T\""), std::string::npos);
  }
  EXPECT_FALSE(table_.Editing());
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(table_.LiveCount(), 1);
  // Without T the row can still be stored.
  MeasurementRecord no_t = test::SampleMeasurement(0);
  no_t.t.clear();
  AppendMeasurement(table_, no_t);
  EXPECT_EQ(table_.FieldText("N"), "5");

  CloseDataFile(table_);
  try {
    AppendMeasurement(table_, no_t);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Operation cannot be performed on an inactive dataset");
  }
}

TEST_F(DataFilesTest, SaveCopyKeepsLiveRowsAndBecomesCurrent) {
  std::string old_path = dir_.File("old.dbf");
  NewDataFile(table_, host_, old_path);
  for (int i = 0; i < 5; ++i) AppendMeasurement(table_, test::SampleMeasurement(i));
  table_.MoveToRow(1);
  table_.Delete();
  table_.MoveToRow(2);
  table_.Delete();
  table_.First();
  table_.Edit();
  table_.SetField("NOTE", "Блокнот 1");
  table_.Post();
  std::string old_bytes = ReadBytes(old_path);

  std::string copy = dir_.File("copy.dbf");
  SaveTableCopy(table_, host_, copy);
  EXPECT_EQ(table_.Path(), copy);
  EXPECT_EQ(host_.db, copy);
  EXPECT_EQ(host_.Title(), kTitle + copy);
  EXPECT_EQ(table_.RecordCount(), 3);
  std::vector<std::string> n;
  for (table_.First(); !table_.Eof(); table_.Next()) n.push_back(table_.FieldText("N"));
  EXPECT_EQ(n, (std::vector<std::string>{"1", "3", "5"}));  // not renumbered
  table_.First();
  EXPECT_EQ(table_.FieldText("NOTE"), "Блокнот 1");
  EXPECT_EQ(table_.FieldText("VALUE"), "0,25");
  // The old file keeps its records; its header counts all five once it is closed.
  EXPECT_EQ(ReadBytes(old_path).substr(32), old_bytes.substr(32));
  EXPECT_EQ(ReadBytes(old_path)[4], 5);
  EXPECT_EQ(FileSize(copy), 449 + 3 * 408 + 1);

  // With the table closed the copy starts from DB.
  CloseDataFile(table_);
  SaveTableCopy(table_, host_, dir_.File("again.dbf"));
  EXPECT_EQ(table_.RecordCount(), 3);
}

TEST_F(DataFilesTest, SaveCopyOntoTheCurrentFileRefusesBeforeWriting) {
  std::string path = dir_.File("cur.dbf");
  NewDataFile(table_, host_, path);
  AppendMeasurement(table_, test::SampleMeasurement(0));
  std::string link = dir_.File("link.dbf");
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  test::WaitUntilReadersSeeEveryRow(table_);
  std::string before = ReadBytes(path);
  for (const std::string& target : {path, dir_.path() + "/./cur.dbf", link}) {
    SCOPED_TRACE(target);
    try {
      SaveTableCopy(table_, host_, target);
      ADD_FAILURE();
    } catch (const TableError& e) {
      EXPECT_EQ(e.what(), "Unable to open file \"" + target + "\"");
    }
    EXPECT_TRUE(table_.IsOpen());
    EXPECT_EQ(ReadBytes(path), before);
  }
}

TEST_F(DataFilesTest, NewFilesFollowTheLevelOfTheLastFileOpened) {
  std::string iv = dir_.File("iv.dbf");
  CreateTableFile(iv, MeasurementFieldDefinitions(), 4, 0x65)->Close();
  OpenDataFile(table_, host_, iv);
  EXPECT_EQ(table_.Level(), 4);
  NewDataFile(table_, host_, dir_.File("next.dbf"));
  EXPECT_EQ(table_.Level(), 4);
  EXPECT_EQ(static_cast<unsigned char>(ReadBytes(dir_.File("next.dbf"))[29]), 0x65);
}

}  // namespace
}  // namespace ionlog
