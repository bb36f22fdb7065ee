// SPDX-License-Identifier: GPL-3.0-or-later
// INI.ini as the program reads and writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ini_file.h"
#include "app/settings_location.h"
#include "app/settings_store.h"
#include "platform/file_system.h"

namespace ionlog {
namespace {

// Runs the settings store against a real INI.ini in a temporary folder and compares the file byte
// for byte. A store is used in a fixed order: Restore reads the file, setters change values, and
// Save takes the window bounds and writes. Save does nothing unless Restore ran first. The last
// test covers the step before that, choosing the folder in which the file lives.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests of this fixture do not meet in one
    // folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("ionlog_ini_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "INI.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Replaces the whole file. The stream closes at the end of the statement, so a store created
  // next sees the full text.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(SettingsFileTest, FirstRunWritesTheSixKeysInOrderWithCrLf) {
  SettingsStore store(path_);
  store.Restore();
  EXPECT_EQ(store.ComPort(), "COM1");
  EXPECT_EQ(store.Db(), "");
  // A missing key has no value, which differs from a stored 0.
  EXPECT_FALSE(store.Bounds().height.has_value());
  EXPECT_FALSE(std::filesystem::exists(path_)) << "restore alone creates no file";

  // The bounds are given as left, top, width, height, while the file lists height first: 595 is
  // the last argument and the first key.
  store.Save({110, 145, 1072, 595});
  EXPECT_EQ(Read(),
            "[Main]\r\nMainForm_Height=595\r\nMainForm_Left=110\r\nMainForm_Top=145\r\n"
            "MainForm_Width=1072\r\nComPort=COM1\r\nDB=\r\n");
}

TEST_F(SettingsFileTest, NothingIsWrittenUnlessRestoreRan) {
  SettingsStore store(path_);
  // Without Restore the store knows nothing of the file's content, so saving could overwrite
  // settings it never read.
  store.Save({1, 2, 3, 4});
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SettingsFileTest, OtherSectionsCommentsAndKeyPlacesSurvive) {
  Write(
      "; written by hand\n[Other]\nAlpha = 1\n; about Main\n\n[Main]\nDB=/data/DATA 1.DBF\n"
      "Extra=keep me\nComPort=COM7\n\n\n[Tail]\nZ=9\n");
  SettingsStore store(path_);
  store.Restore();
  EXPECT_EQ(store.ComPort(), "COM7");
  EXPECT_EQ(store.Db(), "/data/DATA 1.DBF");
  store.SetComPort("COM4");
  store.Save({-5, 7, 800, 600});
  // ComPort changes in place and the four missing geometry keys follow the last key of [Main],
  // above the blank line. The layout is normalised: LF becomes CR LF, "Alpha = 1" loses its
  // spaces, and the two blank lines before [Tail] become one.
  EXPECT_EQ(Read(),
            "; written by hand\r\n[Other]\r\nAlpha=1\r\n; about Main\r\n\r\n"
            "[Main]\r\nDB=/data/DATA 1.DBF\r\nExtra=keep me\r\nComPort=COM4\r\n"
            "MainForm_Height=600\r\nMainForm_Left=-5\r\nMainForm_Top=7\r\nMainForm_Width=800\r\n"
            "\r\n[Tail]\r\nZ=9\r\n");
}

TEST_F(SettingsFileTest, GeometryValuesThatAreNotWholeNumbersReadAsZero) {
  // The lower case section and key show that names match regardless of case. 3.5 is not cut down
  // to 3 but reads as 0, like the letters.
  Write("[main]\r\nmainform_height=abc\r\nMainForm_Left=-12\r\nMainForm_Top=3.5\r\n");
  SettingsStore store(path_);
  store.Restore();
  EXPECT_EQ(store.Bounds().height, 0);
  EXPECT_EQ(store.Bounds().left, -12);
  EXPECT_EQ(store.Bounds().top, 0);
  EXPECT_FALSE(store.Bounds().width.has_value());
}

TEST_F(SettingsFileTest, DbKeepsItsBytesAndNewDbReplacesOld) {
  // Cyrillic letters and spaces must come through without recoding or trimming, since the value is
  // used as a path.
  const std::string cyrillic = "/home/оператор/Data 27 08 2010 14 05 33/DATA 1.DBF";
  Write("[Main]\r\nDB=" + cyrillic + "\r\n");
  SettingsStore store(path_);
  store.Restore();
  EXPECT_EQ(store.Db(), cyrillic);
  store.SetDb("/tmp/b.dbf");
  store.Save({1, 2, 3, 4});
  EXPECT_EQ(IniFile::Parse(Read()).Get("Main", "DB"), "/tmp/b.dbf");
}

TEST_F(SettingsFileTest, TheUsersOwnFolderHoldsTheSettingsWhenTheStartFolderCannotBeWritten) {
  // Writable: INI.ini in the current folder, as always.
  EXPECT_EQ(SettingsFilePath(dir_.string(), (dir_ / "user").string()), "INI.ini");
  // Choosing the start folder must not create the user's folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "user"));

  // No file can be made beneath a file: the user's folder, made with its parents.
  Write("[Main]\r\nComPort=COM7\r\n");
  // path_ is a regular file, so this folder cannot be made by any user. Permission bits would not
  // do, because an administrator account can write past them.
  const std::string start = path_ + "/program";
  // Neither Roaming nor ionlog exists yet, so both levels have to be created.
  const std::string user = (dir_ / "Roaming" / "ionlog").string();
  const std::string settings = SettingsFilePath(start, user);
  EXPECT_EQ(settings, user + kFolderSeparator + "INI.ini");
  EXPECT_TRUE(IsWritableDirectory(user));
  SettingsStore store(settings);
  store.Restore();
  store.SetDb("/data/a.dbf");
  store.Save({1, 2, 3, 4});
  // What is there is kept at the next start, and read back.
  EXPECT_EQ(SettingsFilePath(start, user), settings);
  // A fresh store proves that the value came from the file and not from the first store's memory.
  SettingsStore again(settings);
  again.Restore();
  EXPECT_EQ(again.Db(), "/data/a.dbf");
}

}  // namespace
}  // namespace ionlog
