// SPDX-License-Identifier: GPL-3.0-or-later
// The window publishes what it stores once the settings say so: the rows its
// data file held undelivered first, then new rows and remark edits.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/main_form.h"
#include "storage/data_files.h"
#include "support/export_fixtures.h"
#include "support/files.h"
#include "support/qt/application.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

TEST_F(CentralTest, TheWindowPublishesByItsSettings) {
  const auto gatherer = StartGatherer();
  Store(3);  // logged while publishing was off
  table_.Close();
  WriteBytes(dir_.File("INI.ini"), "[Main]\r\nDB=" + data_ +
                                       "\r\n\r\n[Publish]\r\nEnabled=1\r\nUrl=" + broker_.Url() +
                                       "\r\nBench=bench-1\r\n");
  TestApplication();
  MainFormOptions options;
  options.ini_path = dir_.File("INI.ini");
  options.program_folder = dir_.path();
  options.ports = {[] { return std::vector<std::string>{}; }};
  std::vector<QString> errors;
  options.prompts.show_error = [&errors](QWidget*, const QString& text) { errors.push_back(text); };
  auto form = std::make_unique<TMainForm>(options);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->Table().IsOpen(); }));
  const auto matches = [&] { return TableRows() == FileRows(); };
  ASSERT_TRUE(WaitFor(matches, 60000)) << GatherLog();
  EXPECT_EQ(Gathered(), 3);

  AppendMeasurement(form->Table(), SampleMeasurement(4));
  form->Table().SetRowField(0, "NOTE", "из окна");
  WaitUntilReadersSeeEveryRow(form->Table());
  ASSERT_TRUE(WaitFor(matches, 60000)) << GatherLog();
  EXPECT_EQ(db_.Query("SELECT note FROM measurements WHERE record = 1")[0][0], "из окна");
  EXPECT_TRUE(errors.empty());
  form->close();
  form.reset();
  // The settings keep the section Publish beside Main.
  const std::string ini = ReadBytes(dir_.File("INI.ini"));
  EXPECT_NE(ini.find("[Publish]\r\nEnabled=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("DB=" + data_), std::string::npos) << ini;
}

}  // namespace
}  // namespace ionlog::test
