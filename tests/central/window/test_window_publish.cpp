// SPDX-License-Identifier: GPL-3.0-or-later
// The window publishes what it stores once the settings say so: the rows its
// data file held undelivered first, then new rows and remark edits; the
// broker password typed in its dialog or at the start, kept nowhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "records/publish_state.h"
#include "storage/data_files.h"
#include "support/export_fixtures.h"
#include "support/files.h"
#include "support/qt/application.h"
#include "testlib_central.h"

namespace ionlog::test {
namespace {

// A window whose settings open data as its data file and publish it to url as
// bench-1; no ports.
MainFormOptions PublishingWindow(const std::string& folder, const std::string& data,
                                 const std::string& url) {
  const std::string ini = folder + "/INI.ini";
  WriteBytes(ini, "[Main]\r\nDB=" + data + "\r\n\r\n[Publish]\r\nEnabled=1\r\nUrl=" + url +
                      "\r\nBench=bench-1\r\n");
  TestApplication();
  MainFormOptions options;
  options.ini_path = ini;
  options.program_folder = folder;
  options.ports = {[] { return std::vector<std::string>{}; }};
  return options;
}

TEST_F(CentralTest, TheWindowPublishesByItsSettings) {
  const auto gatherer = StartGatherer();
  Store(3);  // logged while publishing was off
  table_.Close();
  MainFormOptions options = PublishingWindow(dir_.path(), data_, broker_.Url());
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

TEST_F(CentralTest, CloseWaitsABoundedTimeForTheReceiptsAndSaysWhatIsLeft) {
  const auto gatherer = StartGatherer();
  table_.Close();
  MainFormOptions options = PublishingWindow(dir_.path(), data_, broker_.Url());
  auto form = std::make_unique<TMainForm>(options);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->Table().IsOpen(); }));
  AppendMeasurement(form->Table(), SampleMeasurement(1));
  WaitUntilReadersSeeEveryRow(form->Table());
  ASSERT_TRUE(WaitFor([&] { return TableRows() == FileRows(); }, 60000)) << GatherLog();
  // The receipt of the first row, then no more: the broker is gone.
  ASSERT_TRUE(WaitFor([&] {
    return LoadPublishState(data_).confirmed == std::vector<RecordRange>{{1, 1}};
  }, 60000));
  broker_.Stop();
  auto* panel = form->findChild<QLabel*>("StatusPanel2");
  AppendMeasurement(form->Table(), SampleMeasurement(2));
  form->close();
  EXPECT_TRUE(form->isVisible());
  ASSERT_TRUE(WaitFor(
      [&] { return panel->text() == "1 row not yet in the central store; closing in a moment"; },
      30000))
      << panel->text().toStdString();
  // Within the bound it closes anyway; the row stays for the next start.
  EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }, 30000));
  form.reset();
  EXPECT_EQ(Gathered(), 1);
}

// Every text the window and its children show, tool tips and titles included.
std::string WindowTexts(const QWidget& window) {
  QString texts = window.windowTitle();
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    texts += "\n" + widget->toolTip() + "\n" + widget->windowTitle();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) texts += "\n" + label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) texts += "\n" + edit->text();
  }
  return texts.toStdString();
}

TEST(WindowPassword, ATypedPasswordIsUsedAskedAtEachStartAndKeptNowhere) {
  unsetenv("IONLOG_MQTT_PASSWORD");
  SharedTempDir dir;
  Mosquitto broker(dir.path(), "lab", "right horse");
  const std::string url = "mqtt://lab@127.0.0.1:" + std::to_string(broker.Port()) + "/lab";
  const std::string ini_path = dir.File("INI.ini");
  WriteBytes(ini_path, "[Main]\r\n");
  TestApplication();
  MainFormOptions options;
  options.ini_path = ini_path;
  options.program_folder = dir.path();
  options.ports = {[] { return std::vector<std::string>{}; }};
  std::vector<QString> errors;
  options.prompts.show_error = [&errors](QWidget*, const QString& text) { errors.push_back(text); };
  // The operator fills Publish → Settings... and presses OK.
  options.prompts.exec_dialog = [&](QDialog& dialog) {
    dialog.findChild<QCheckBox*>("PublishEnabled")->setChecked(true);
    dialog.findChild<QLineEdit*>("PublishUrl")->setText(QString::fromStdString(url));
    dialog.findChild<QLineEdit*>("PublishBench")->setText("bench-1");
    dialog.findChild<QLineEdit*>("PublishPassword")->setText("right horse");
    dialog.accept();
  };
  int asked = 0;
  options.prompts.ask_password = [&asked](QWidget*, const QString& question) {
    ++asked;
    EXPECT_FALSE(question.contains("horse"));
    return QString("right horse");
  };
  const auto connected = [](const QWidget& window) {
    return WaitFor(
        [&] { return WindowTexts(window).find("publishing to mqtt://lab:***@") != std::string::npos; },
        60000);
  };
  {
    TMainForm form(options);
    form.show();
    EXPECT_EQ(asked, 0);  // publishing is off
    form.findChild<QAction*>("MIPublish")->trigger();
    ASSERT_TRUE(connected(form)) << WindowTexts(form);
    EXPECT_EQ(WindowTexts(form).find("horse"), std::string::npos);
  }
  EXPECT_THAT(ReadBytes(ini_path), ::testing::HasSubstr("Enabled=1"));
  EXPECT_EQ(ReadBytes(ini_path).find("horse"), std::string::npos) << ReadBytes(ini_path);
  // At the next start nothing else gives the password (no file, no variable,
  // and it was not remembered): the window asks for it.
  {
    TMainForm form(options);
    form.show();
    ASSERT_TRUE(connected(form)) << WindowTexts(form);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(WindowTexts(form).find("horse"), std::string::npos);
  }
  EXPECT_EQ(ReadBytes(ini_path).find("horse"), std::string::npos);
  EXPECT_EQ(broker.Log().find("horse"), std::string::npos);
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

}  // namespace
}  // namespace ionlog::test
