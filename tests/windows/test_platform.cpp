// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the platform layer: the system's code page (windows.sh
// runs these tests with a Russian system locale, code page 1251), data files
// under a Cyrillic path, the regional separators and the documents folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/regional.h"
#include "storage/data_files.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

TEST(WindowsPlatform, FileNamesTravelInTheSystemCodePage) {
  ASSERT_EQ(GetACP(), 1251u) << "run under a Russian system locale (LANG=ru_RU.UTF-8)";
  // "Данные" in UTF-8 and in Windows-1251.
  const std::string utf8 = "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5";
  const std::string cp1251 = "\xC4\xE0\xED\xED\xFB\xE5";
  EXPECT_EQ(ToSystemCodePage(utf8), cp1251);
  EXPECT_EQ(FromSystemCodePage(cp1251), utf8);
  EXPECT_EQ(ToNarrowPath("C:/" + utf8 + "/a.dbf"), "C:\\" + cp1251 + "\\a.dbf");
  EXPECT_EQ(ToUtf8Path("C:\\" + cp1251), "C:\\" + utf8);
}

TEST(WindowsPlatform, ADataFileUnderACyrillicPathIsCreatedStoredAndReopened) {
  test::TempDir dir;
  const std::string folder = dir.path() + "/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5";
  MakeDirectory(ToNarrowPath(folder));
  const std::string name = folder + "/\xD0\x98\xD0\xBE\xD0\xBD.dbf";  // "Ион.dbf"
  test::RecordingDataFileHost host;
  MeasurementTable table;
  NewDataFile(table, host, name);
  AppendMeasurement(table, test::SampleMeasurement(1));
  CloseDataFile(table);
  // DB holds the code-page path; the title shows the UTF-8 name.
  EXPECT_EQ(host.db, ToNarrowPath(name));
  EXPECT_EQ(host.Title(), "Чтение данных - " + ToUtf8Path(host.db));
  // The file is where Windows finds it under its wide name.
  const std::wstring wide = L"\\\x0414\x0430\x043D\x043D\x044B\x0435\\\x0418\x043E\x043D.dbf";
  std::wstring root(MAX_PATH, L'\0');
  root.resize(MultiByteToWideChar(CP_ACP, 0, dir.path().c_str(), -1, root.data(), MAX_PATH) - 1);
  EXPECT_NE(GetFileAttributesW((root + wide).c_str()), INVALID_FILE_ATTRIBUTES);

  OpenDataFile(table, host, ToUtf8Path(host.db));
  ASSERT_EQ(table.LiveCount(), 1);
  EXPECT_EQ(table.RowFieldText(0, 0), "1");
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
