// SPDX-License-Identifier: GPL-3.0-or-later
// File names in any script through the window under the system's code page
// (windows.sh runs this under 1251 and 1252): New, Save as to DBF and XLS, DB
// across restarts (also as an earlier version wrote it, in the code page), the
// plot's title and its picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <fstream>
#include <string>

#include "platform/file_system.h"
#include "platform/win32_text.h"
#include "storage/data_files.h"
#include "storage/measurement_table.h"
#include "testlib_app.h"
#include "view/plot_window.h"

namespace ionlog {
namespace {

// The UTF-8 text in the system's 8-bit code page, as an earlier version stored
// DB; empty when the code page lacks one of its characters.
std::string InSystemCodePage(const std::string& utf8) {
  const std::wstring wide = WideFromUtf8(utf8);
  BOOL lacking = FALSE;
  std::string narrow(wide.size() * 2, '\0');
  narrow.resize(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), narrow.data(),
                                    static_cast<int>(narrow.size()), nullptr, &lacking));
  return lacking ? std::string() : narrow;
}

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

TEST(WindowNames, NamesInAnyScriptThroughTheWindowTheSettingsAndThePlot) {
  const struct {
    std::string folder, file;
  } names[] = {
      {"Лаборатория", "измерения"}, {"Εργαστήριο", "μετρήσεις α"}, {"実験室", "測定"},
      {"ionlog портативный", "проба α-Na"}, {"Café", "mesures é"},
  };
  int legacy_rows = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name.folder + "/" + name.file);
    test::TempDir dir;
    test::PromptLog log;
    const std::string folder = ToNarrowPath(dir.path() + "/" + name.folder) + "\\";
    MakeDirectory(folder);
    const std::string copy = folder + name.file + " 2.dbf";
    {
      TMainForm form(test::TestOptions(dir, log));
      form.show();
      log.chosen_files.push_back(QString::fromStdString(folder + name.file));
      form.ANewExecute();
      ASSERT_TRUE(form.Table().IsOpen());
      EXPECT_EQ(form.Table().Path(), folder + name.file + ".dbf");
      EXPECT_EQ(form.windowTitle().toStdString(), "Чтение данных - " + folder + name.file + ".dbf");
      AppendMeasurement(form.Table(), MeasurementRecord{});

      // Save as: the XLS entry, then the DBF one.
      log.chosen_files.push_back(QString::fromStdString(folder + name.file));
      log.chosen_filters.push_back(2);
      form.findChild<QAction*>("MenuItem1")->trigger();
      EXPECT_TRUE(Exists(folder + name.file + ".xls"));
      log.chosen_files.push_back(QString::fromStdString(folder + name.file + " 2"));
      log.chosen_filters.push_back(1);
      form.findChild<QAction*>("MenuItem1")->trigger();
      EXPECT_EQ(form.Table().Path(), copy);
      EXPECT_TRUE(log.errors.empty()) << log.errors.front().toStdString();

      PlotWindow plot(form.Table());
      plot.show();
      EXPECT_TRUE(plot.windowTitle().endsWith(QString::fromStdString(name.file + " 2.dbf")))
          << plot.windowTitle().toStdString();
      const QString picture = QString::fromStdString(folder + name.file + ".png");
      EXPECT_NO_THROW(plot.SavePicture(picture));
      EXPECT_FALSE(QImage(picture).isNull());
      form.close();
    }
    {
      TMainForm again(test::TestOptions(dir, log));
      again.show();
      ASSERT_TRUE(again.Table().IsOpen()) << "DB of this version";
      EXPECT_EQ(again.Table().Path(), copy);
      again.close();
    }
    const std::string legacy = InSystemCodePage(copy);
    if (legacy.empty()) continue;
    ++legacy_rows;
    std::ofstream(FileSystemPath(dir.File("INI.ini")), std::ios::binary)
        << "[Main]\r\nComPort=COM1\r\nDB=" << legacy << "\r\n";
    TMainForm earlier(test::TestOptions(dir, log));
    earlier.show();
    ASSERT_TRUE(earlier.Table().IsOpen()) << "DB of an earlier version";
    EXPECT_EQ(earlier.Table().Path(), copy);
    EXPECT_EQ(earlier.windowTitle().toStdString(), "Чтение данных - " + copy);
    earlier.close();
  }
  EXPECT_GE(legacy_rows, 1) << "no name of the table fits code page " << GetACP();
}

}  // namespace
}  // namespace ionlog
