// SPDX-License-Identifier: GPL-3.0-or-later
// A second start on the same settings brings the running window to the front
// and ends; other settings run a window of their own, and a window that was
// killed leaves nothing that stops the next start.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QWidget>
#include <memory>

#include "app/running_instance.h"
#include "support/files.h"
#include "support/qt/application.h"

namespace ionlog::test {
namespace {

TEST(RunningInstance, ASecondStartOnTheSameSettingsBringsTheFirstForward) {
  TestApplication();
  TempDir dir;
  RunningInstance first(dir.File("INI.ini"));
  ASSERT_FALSE(first.HandedOver());
  QWidget window;
  window.showMinimized();
  first.Serve(window);

  const RunningInstance second(dir.File("INI.ini"));
  EXPECT_TRUE(second.HandedOver());
  EXPECT_TRUE(WaitFor([&] { return !window.isMinimized() && window.isActiveWindow(); }));
  // Another settings folder is another window.
  const RunningInstance elsewhere(dir.File("elsewhere/INI.ini"));
  EXPECT_FALSE(elsewhere.HandedOver());
}

// The window program started in folder (so with folder/INI.ini), on Qt's
// offscreen platform.
std::unique_ptr<QProcess> StartWindow(const std::string& folder) {
  auto process = std::make_unique<QProcess>();
  process->setWorkingDirectory(QString::fromStdString(folder));
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(IONLOG_BINARY_DIR "/src/app/ionlog", {"-platform", "offscreen"});
  return process;
}

// Whether a window program serves folder/INI.ini (a later start would hand over).
bool Serving(const std::string& folder) {
  QLocalSocket probe;
  probe.connectToServer(RunningInstanceName(folder + "/INI.ini"));
  return probe.waitForConnected(100);
}

TEST(RunningInstance, TheProgramEndsAtOnceWhileOneRunsAndStartsAfterOneWasKilled) {
  TestApplication();
  TempDir dir;
  auto first = StartWindow(dir.path());
  ASSERT_TRUE(WaitFor([&] { return Serving(dir.path()); }, 60000));
  const auto second = StartWindow(dir.path());
  ASSERT_TRUE(second->waitForFinished(60000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  // Killed, the first leaves its socket behind; the next start takes it over.
  first->kill();
  ASSERT_TRUE(first->waitForFinished(60000));
  EXPECT_FALSE(Serving(dir.path()));
  auto third = StartWindow(dir.path());
  ASSERT_TRUE(WaitFor([&] { return Serving(dir.path()); }, 60000));
  const auto fourth = StartWindow(dir.path());
  ASSERT_TRUE(fourth->waitForFinished(60000));
  EXPECT_EQ(fourth->exitCode(), 0);
  EXPECT_EQ(third->state(), QProcess::Running);
  third->kill();
  third->waitForFinished(60000);
}

}  // namespace
}  // namespace ionlog::test
