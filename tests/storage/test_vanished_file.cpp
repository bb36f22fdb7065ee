// SPDX-License-Identifier: GPL-3.0-or-later
// The data file losing its name while rows are stored (deleted, its folder
// deleted, replaced by a copy, moved away): the row is kept, written back with
// every earlier row, the table goes on with the kept file, and the error that
// stops the acquisition names the path.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "storage/data_files.h"
#include "storage/file_io.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::ReadBytes;
using test::TempDir;

struct Case {
  const char* what;
  std::function<void(const std::string& folder, const std::string& path)> act;
  const char* kept_name;  // where the rows are afterwards
};

TEST(VanishedDataFile, TheRowsAreWrittenBackAndTheErrorNamesThePath) {
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"deleted", [](const std::string&, const std::string& path) { fs::remove(path); },
       "data.dbf"},
      {"folder deleted",
       [](const std::string& folder, const std::string&) { fs::remove_all(folder); }, "data.dbf"},
      {"replaced by a copy",
       [](const std::string& folder, const std::string& path) {
         fs::copy_file(path, folder + "/copy.dbf");
         fs::rename(folder + "/copy.dbf", path);
       },
       "data (2).dbf"},
      {"moved away",
       [](const std::string& folder, const std::string& path) {
         fs::rename(path, folder + "/elsewhere.dbf");
       },
       "data.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.File("Data 1");
    const std::string path = folder + "/data.dbf";
    fs::create_directory(folder);
    test::MakeMeasurementFile(path, 2);
    MeasurementTable table;
    table.Open(path);
    c.act(folder, path);
    const bool replaced = std::string(c.kept_name) != "data.dbf";
    const std::string other = replaced ? ReadBytes(path) : "";

    try {
      AppendMeasurement(table, test::SampleMeasurement(2));
      ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
    }
    const std::string kept = folder + "/" + c.kept_name;
    EXPECT_EQ(table.Path(), kept);
    EXPECT_EQ(table.RecordCount(), 3);
    // The table goes on with the kept file, with no further error.
    AppendMeasurement(table, test::SampleMeasurement(3));
    EXPECT_TRUE(table.IsOpenFile(kept));
    table.Close();

    MeasurementTable reader;
    reader.Open(kept, OpenMode::kReadOnly);
    ASSERT_EQ(reader.LiveCount(), 4);
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(reader.RowFieldText(row, 0), std::to_string(row + 1));
    }
    if (replaced) {
      EXPECT_EQ(ReadBytes(path), other);  // the other file is not touched
    }
  }
}

// Rows stored in quick succession are not each followed by a look at the
// path: a loss is found by a later row or at the latest by the close, and
// every row is written back either way.
TEST(VanishedDataFile, RowsStoredInQuickSuccessionAreKeptByTheCloseAtTheLatest) {
  TempDir dir;
  const std::string path = dir.File("data.dbf");
  test::MakeMeasurementFile(path, 1);
  MeasurementTable table;
  table.Open(path);
  AppendMeasurement(table, test::SampleMeasurement(1));
  std::filesystem::remove(path);
  std::string error;
  int stored = 2;
  try {
    for (; stored < 6; ++stored) AppendMeasurement(table, test::SampleMeasurement(stored));
    table.Close();
  } catch (const TableError& e) {
    error = e.what();
    if (stored < 6) ++stored;  // the row that found the loss is stored too
  }
  EXPECT_NE(error.find("was deleted or replaced while in use"), std::string::npos) << error;
  table.Close();
  MeasurementTable reader;
  reader.Open(path, OpenMode::kReadOnly);
  EXPECT_EQ(reader.LiveCount(), stored);
  EXPECT_EQ(reader.RowFieldText(stored - 1, 0), std::to_string(stored));
}

TEST(VanishedDataFile, RowsThatCannotBeWrittenBackAreReported) {
  TempDir dir;
  const std::string path = dir.File("data.dbf");
  test::MakeMeasurementFile(path, 1);
  MeasurementTable table;
  table.Open(path);
  std::filesystem::remove(path);
  FailNthWrite(2);  // the record goes in; writing the rows back fails
  try {
    AppendMeasurement(table, test::SampleMeasurement(1));
    ADD_FAILURE() << "no error";
  } catch (const TableError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("\"" + path + "\""), std::string::npos) << what;
    EXPECT_NE(what.find("could not be written back"), std::string::npos) << what;
  }
  EXPECT_TRUE(WriteFailureHappened());
  FailNthWrite(0);
  EXPECT_FALSE(test::Exists(path));  // nothing half written left there
}

}  // namespace
}  // namespace ionlog
