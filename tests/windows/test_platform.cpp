// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the platform layer: file names in any script under the
// system's code page (windows.sh runs these tests under 1251 and 1252), the
// settings of earlier versions in that code page, the regional separators and
// the documents folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "export/grid_column.h"
#include "export/spreadsheet_file.h"
#include "files/data_file_controller.h"
#include "platform/file_system.h"
#include "platform/regional.h"
#include "platform/win32_text.h"
#include "storage/data_files.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

// Whether Windows finds the file under the wide name of the UTF-8 path.
bool ExistsByWideName(const std::string& utf8) {
  return GetFileAttributesW(WideFromUtf8(utf8).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(WindowsPlatform, PathsStoredByEarlierVersionsAreReadInTheSystemCodePage) {
  // What an earlier version wrote into DB, in the system's 8-bit code page
  // (windows.sh runs these tests under code pages 1251 and 1252).
  struct Case {
    UINT code_page;
    std::string stored, utf8;
  };
  const Case cases[] = {
      {1251, "C:\\\xC4\xE0\xED\xED\xFB\xE5\\DATA 1.DBF", "C:\\Данные\\DATA 1.DBF"},
      {1252, "C:\\Caf\xE9 \xC0\\a.dbf", "C:\\Café À\\a.dbf"},
  };
  // The tests have no UTF-8 manifest: their GetACP is the system's.
  const auto known = std::find_if(std::begin(cases), std::end(cases),
                                  [](const Case& c) { return c.code_page == GetACP(); });
  ASSERT_NE(known, std::end(cases)) << "code page " << GetACP();
  EXPECT_EQ(Utf8FromStoredPath(known->stored), known->utf8);
  // What this version writes is UTF-8 and stays as it is in every code page.
  for (const char* utf8 : {"C:\\Данные\\DATA 1.DBF", "D:\\Εργαστήριο\\測定.dbf", "C:\\a.dbf", ""}) {
    EXPECT_EQ(Utf8FromStoredPath(utf8), utf8);
  }
}

// Names in scripts that no 8-bit code page holds together: in every code page
// a data file under them is created, written, copied, exported, reopened, and
// every name comes back as typed.
TEST(WindowsPlatform, NamesInAnyScriptWorkInEveryCodePage) {
  const struct {
    std::string folder, file;
  } names[] = {
      {"Лаборатория", "измерения"},
      {"Εργαστήριο", "μετρήσεις α"},
      {"実験室", "測定"},
      {"ionlog портативный", "проба α-Na"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name.folder + "/" + name.file);
    test::TempDir dir;
    const std::string folder = ToNarrowPath(dir.path() + "/" + name.folder);
    MakeDirectory(folder);
    ASSERT_TRUE(IsWritableDirectory(folder));
    const std::string path = folder + "\\" + name.file + ".dbf";
    test::RecordingDataFileHost host;
    MeasurementTable table;
    NewDataFile(table, host, folder + "/" + name.file + ".dbf");
    AppendMeasurement(table, test::SampleMeasurement(1));
    EXPECT_EQ(host.db, path);
    EXPECT_EQ(host.Title(), "Чтение данных - " + path);
    EXPECT_TRUE(ExistsByWideName(path));

    const std::string copy = folder + "\\" + name.file + " (копия).dbf";
    SaveTableCopy(table, host, copy);
    EXPECT_EQ(host.db, copy);
    const std::string xls = folder + "\\" + name.file + ".xls";
    WriteSpreadsheetFile(xls, DefaultGridColumns(), table);
    EXPECT_TRUE(ExistsByWideName(xls));
    // A failure names the file as typed.
    const std::string missing = folder + "\\нет\\" + name.file + ".xls";
    try {
      WriteSpreadsheetFile(missing, DefaultGridColumns(), table);
      ADD_FAILURE() << "written into a missing folder";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    CloseDataFile(table);

    OpenDataFile(table, host, path);
    ASSERT_TRUE(table.IsOpen());
    EXPECT_EQ(table.LiveCount(), 1);
    CloseDataFile(table);

    // The automatic data folder beside a program in that folder.
    host.program_folder = folder;
    NewDataFile(table, host, "");
    CloseDataFile(table);
    EXPECT_EQ(host.db.rfind(folder + "\\Data ", 0), 0u) << host.db;
    EXPECT_TRUE(ExistsByWideName(host.db));
  }
}

TEST(WindowsPlatform, SeparatorsComeFromTheUserRegionalSettings) {
  wchar_t saved[16] = {};
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 16), 0);
  ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L","));
  const std::string decimal = UserDecimalSeparator();
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
  EXPECT_EQ(decimal, ",");
  EXPECT_EQ(UserTimeSeparator().size(), 1u);
}

TEST(WindowsPlatform, AutomaticDataFilesGoToTheDocumentsFolderWhenTheProgramsCannot) {
  const std::string documents = DocumentsFolder();
  ASSERT_FALSE(documents.empty());
  EXPECT_TRUE(IsWritableDirectory(documents)) << documents;
  test::TempDir dir;
  test::WriteBytes(dir.File("a file"), "x");
  test::FixedClock clock(test::August27());
  test::RecordingDataFileHost host;
  // No folder can be made beneath a file.
  host.program_folder = ToNarrowPath(dir.File("a file/program"));
  host.documents_folder = documents;
  EXPECT_FALSE(IsWritableDirectory(host.program_folder));
  MeasurementTable table;
  NewDataFile(table, host, "");
  CloseDataFile(table);
  const std::string folder = documents + "\\Data 27 08 2010 14 05 33";
  EXPECT_EQ(host.db, folder + "\\DATA 1.DBF");
  EXPECT_TRUE(RemoveFile(host.db));
  RemoveDirectoryW(std::wstring(folder.begin(), folder.end()).c_str());
}

}  // namespace
}  // namespace ionlog
