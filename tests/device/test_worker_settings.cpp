// SPDX-License-Identifier: GPL-3.0-or-later
// The settings read and the set commands that borrow its port while the
// dialog is shown.
#include <gtest/gtest.h>

#include "testlib_sim_line.h"
#include "testlib_worker_rig.h"

namespace ionlog::testing {
namespace {

// Runs the settings read against a simulated meter and follows it from the request through the
// dialog to the release of the port. The worker keeps its port open while the dialog is shown, and
// set commands started from the dialog callback use that same port. Once the dialog closes, the
// worker hides the progress bar, unlocks the controls and reports its end, and from then on it
// refuses set commands.
TEST(SettingsWorker, ShowsTheDialogContentsOfTheMetersAnswer) {
  WorkerRig rig(FastSimOptions());
  const auto worker = rig.Start(DeviceCommand::ReadSettings);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  ASSERT_EQ(rig.host.Dialogs().size(), 1u);
  const SettingsDialogContents contents = rig.host.Dialogs()[0];
  EXPECT_EQ(contents.label_text, "Заводской номер прибора  - 1234");
  ASSERT_EQ(contents.modes.size(), 3u);
  EXPECT_EQ(contents.modes[2].text, " N  18     K⁺");
  EXPECT_EQ(contents.mode_index, 1);
  EXPECT_EQ(contents.chan_text, "2");
  EXPECT_EQ(contents.unit_text, "pX");
  EXPECT_EQ(contents.units.size(), 6u);
  EXPECT_EQ(contents.unit_index, 0);
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadSettings), 1);
  const std::vector<std::string> requests = rig.host.Requests();
  EXPECT_EQ(requests, (std::vector<std::string>{"LockControls", "Indicator red", "Indicator normal",
                                                "ShowSettingsDialog", "SettingsDialogClosed",
                                                "HideProgress", "UnlockControls", "WorkerEnded"}));
  EXPECT_EQ(rig.probe->closed, 1);
}

TEST(SettingsWorker, AnUnusableAnswerEndsWithoutDialogADamagedOneIsAskedAgain) {
  SimOptions unusable = FastSimOptions();
  unusable.state.mode_position = 3;  // three modes: the current one lies outside the list
  SimOptions damaged = FastSimOptions();
  damaged.faults.bad_reply_crc = true;
  // The number is how often the meter must see the request. An intact answer with an impossible
  // mode is final after one, since asking again would bring the same; a bad CRC is asked for four
  // times in all.
  const std::pair<SimOptions, int> cases[] = {{unusable, 1}, {damaged, 4}};
  for (const auto& [options, requests] : cases) {
    WorkerRig rig(options);
    const auto worker = rig.Start(DeviceCommand::ReadSettings);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
    EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadSettings), requests);
    EXPECT_TRUE(rig.host.Dialogs().empty());
    EXPECT_EQ(rig.host.Requests().back(), "WorkerEnded");
  }
}

TEST(SettingsWorker, TwoUnitChangesInOneVisitShareItsPortUntilTheDialogCloses) {
  WorkerRig rig(FastSimOptions());
  // Starts at -1 so that a callback that never ran, or left early, cannot pass for zero closed
  // ports.
  int ports_closed_in_dialog = -1;
  rig.host.on_settings_dialog = [&](TIonRSThread& settings_worker) {
    // Chosen quickly one after the other: the second waits for the first.
    const auto first = settings_worker.StartSetCommand(DeviceCommand::SetUnit, 11);
    const auto second = settings_worker.StartSetCommand(DeviceCommand::SetUnit, 12);
    // A failed ASSERT leaves only this lambda, not the test, so the checks after the worker's end
    // still run.
    ASSERT_TRUE(first && second);
    // Both commands must be over before the closed ports are counted, or a port closed by the
    // second one could be missed.
    ASSERT_TRUE(Eventually([&] { return first->Ended() && second->Ended(); }));
    ports_closed_in_dialog = rig.probe->closed;
  };
  const auto worker = rig.Start(DeviceCommand::ReadSettings);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));

  EXPECT_EQ(ports_closed_in_dialog, 0);
  EXPECT_EQ(rig.probe->made, 1);
  EXPECT_EQ(rig.probe->closed, 1);
  std::vector<int> units_sent;
  for (const CommandFrame& frame : rig.meter.Requests()) {
    // Byte 2 of a frame holds the command and byte 3 its argument, so this picks the units out of
    // all requests in the order they arrived.
    if (frame[2] == static_cast<std::uint8_t>(DeviceCommand::SetUnit))
      units_sent.push_back(frame[3]);
  }
  EXPECT_EQ(units_sent, (std::vector<int>{11, 12}));
  const std::vector<SettingsDialogContents> dialogs = rig.host.Dialogs();
  // One set of contents comes from the settings read and one from each set command, so index 1
  // shows the state after unit 11 and index 2 after unit 12.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].unit_text, "мг/дм³");
  EXPECT_EQ(dialogs[2].unit_text, "моль/дм³");
  EXPECT_EQ(rig.host.Count("RefreshSettingsDialog"), 2);
  // The settings worker and both set commands each lock and unlock once.
  EXPECT_EQ(rig.host.Count("LockControls"), 3);
  EXPECT_EQ(rig.host.Count("UnlockControls"), 3);
  EXPECT_EQ(rig.host.Requests().back(), "WorkerEnded");
  // The settings worker ends last: its port went back after both set commands.
  const std::vector<std::string> requests = rig.host.Requests();
  // HideProgress, UnlockControls and WorkerEnded follow it, so no set command's request can fall
  // after the closing of the dialog.
  EXPECT_EQ(requests[requests.size() - 4], "SettingsDialogClosed");
}

TEST(SettingsWorker, NoSetCommandOnceTheDialogIsClosed) {
  WorkerRig rig(FastSimOptions());
  const auto worker = rig.Start(DeviceCommand::ReadSettings);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  // Taken after the worker's end, so an unchanged count proves that the refused command did not
  // even lock the controls.
  const std::size_t requests = rig.host.Requests().size();
  EXPECT_FALSE(worker->StartSetCommand(DeviceCommand::SetChannel, 3));
  EXPECT_EQ(rig.host.Requests().size(), requests);
}

}  // namespace
}  // namespace ionlog::testing
