// SPDX-License-Identifier: GPL-3.0-or-later
// The mode/unit/channel dialog against the simulated meter: filled from the
// meter's settings reply, and each selection sent with its parameter and
// answered by a refill.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include "app/mode_form.h"
#include "device/name_tables.h"
#include "device/sim/simulated_meter.h"
#include "testlib_app.h"

namespace ionlog {
namespace {

using test::PromptLog;
using test::TempDir;
using test::WaitFor;

class ModeDialogTest : public ::testing::Test {
 protected:
  ModeDialogTest() : meter_(SimOptions{}), form_(Options()) { form_.show(); }
  ~ModeDialogTest() override {
    WaitFor([&] { return !form_.WorkersAlive(); });
  }

  MainFormOptions Options() { return test::MeterOptions(folder_, log_, meter_); }

  static QComboBox& List(QDialog& dialog, const char* name) {
    return *dialog.findChild<QComboBox*>(name);
  }
  // The last request the meter received: command and parameter.
  std::pair<int, int> LastRequest() const {
    const std::vector<CommandFrame> requests = meter_.Requests();
    if (requests.empty()) return {-1, -1};
    return {requests.back()[2], requests.back()[3]};
  }
  // Waits until the meter has answered a set command and the dialog shows it.
  bool WaitForAnswer(const std::function<bool()>& shown) {
    return WaitFor([&] { return !form_.CurrentWorker() && shown(); });
  }

  TempDir folder_;
  PromptLog log_;
  SimulatedMeter meter_;
  TMainForm form_;
};

TEST_F(ModeDialogTest, TheDialogShowsTheMeterAndSendsEachSelection) {
  const MeterState state = meter_.State();
  bool shown = false;
  log_.dialog_script = [&](QDialog& dialog) {
    shown = true;
    EXPECT_EQ(dialog.windowTitle(), "Режим/ Размерность/ Канал");
    QComboBox& modes = List(dialog, "ModeComboBox");
    QComboBox& units = List(dialog, "UnitComboBox");
    QComboBox& channels = List(dialog, "ChanComboBox");
    EXPECT_EQ(modes.count(), static_cast<int>(state.modes.size()));
    EXPECT_EQ(modes.currentIndex(), state.mode_position);
    EXPECT_EQ(units.currentText().toStdString(), UnitNames(state.live.unit));
    EXPECT_EQ(channels.currentText(), QString::number(state.live.channel));
    EXPECT_EQ(dialog.findChild<QLabel*>("works_number_Label")->text(),
              QString("Заводской номер прибора  - %1").arg(state.serial_number));
    // The main window is unlocked by each set command though the dialog stays.
    ASSERT_GE(modes.count(), 3);

    modes.setCurrentIndex(2);
    form_.ModeForm().ModeComboBoxCloseUp();
    EXPECT_TRUE(WaitForAnswer([&] { return meter_.State().mode_position == 2; }));
    EXPECT_EQ(LastRequest(), std::make_pair(3, 2)) << "SetMode sends the item's position";
    EXPECT_EQ(modes.currentIndex(), 2);

    if (units.count() > 1) {
      const int other = units.currentIndex() == 0 ? 1 : 0;
      const int code = units.itemData(other).toInt();
      units.setCurrentIndex(other);
      form_.ModeForm().UnitComboBoxCloseUp();
      EXPECT_TRUE(WaitForAnswer([&] { return meter_.State().live.unit == code; }));
      EXPECT_EQ(LastRequest(), std::make_pair(4, code)) << "SetUnit sends the unit code";
      EXPECT_EQ(units.currentIndex(), other);
    }

    channels.setCurrentIndex(2);
    form_.ModeForm().ChanComboBoxCloseUp();
    EXPECT_TRUE(WaitForAnswer([&] { return meter_.State().live.channel == 3; }));
    EXPECT_EQ(LastRequest(), std::make_pair(5, 3)) << "channel \"3\" sends 3";
    EXPECT_EQ(channels.currentText(), "3");
  };
  form_.findChild<QAction*>("MMode")->trigger();  // the menu title acts as the button
  ASSERT_TRUE(test::WaitUntilIdle(form_));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(form_.findChild<QWidget*>("StartButton")->isEnabled())
      << "closing the dialog unlocks the window";
  EXPECT_EQ(LastRequest().first, 5) << "nothing is sent after the dialog closed";
}

TEST_F(ModeDialogTest, SelectionsInQuickSuccessionReachTheMeterInOrder) {
  log_.dialog_script = [&](QDialog& dialog) {
    List(dialog, "ChanComboBox").setCurrentIndex(1);
    form_.ModeForm().ChanComboBoxCloseUp();
    List(dialog, "ChanComboBox").setCurrentIndex(4);
    form_.ModeForm().ChanComboBoxCloseUp();
    EXPECT_TRUE(WaitFor([&] { return !form_.CurrentWorker(); }));
    EXPECT_EQ(meter_.State().live.channel, 5);
    EXPECT_EQ(List(dialog, "ChanComboBox").currentText(), "5");
  };
  form_.DevModeButtonClick();
  ASSERT_TRUE(WaitFor([&] { return !form_.WorkersAlive(); }));
  // A set command whose reply went astray is sent again: repeats are allowed.
  std::vector<int> channels;
  for (const CommandFrame& request : meter_.Requests()) {
    if (request[2] == 5 && (channels.empty() || channels.back() != request[3])) {
      channels.push_back(request[3]);
    }
  }
  EXPECT_EQ(channels, (std::vector<int>{2, 5}));
}

}  // namespace
}  // namespace ionlog
