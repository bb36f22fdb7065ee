// The polling worker and the downloads when the meter's port vanishes (the
// master of its pseudo-terminal closes) and comes back under the same link
// name (a new pseudo-terminal linked where the old one was).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "testlib_pty.h"
#include "testlib_sim_line.h"
#include "testlib_worker_rig.h"

namespace ionlog::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPortLost = "ShowStatus port lost";
const std::string kCleared = "ShowStatus  ";

class LinkHealth : public ::testing::Test {
 protected:
  void TearDown() override { meter_.reset(); }

  // A meter appears behind the link name.
  void Plug(SimOptions options = FastSimOptions()) {
    meter_ = std::make_unique<SimulatedMeter>(std::move(options));
    fs::remove(link_);
    fs::create_symlink(meter_->SlavePath(), link_);
  }
  // The meter's device goes away.
  void Unplug() { meter_.reset(); }

  std::shared_ptr<TIonRSThread> Start(DeviceCommand command, bool parked = false) {
    return TIonRSThread::StartWorker(host_, parked, 9600, link_.string(), command,
                                     {{".", ":"}, probe_->Factory()});
  }

  // Status texts and messages in order.
  std::vector<std::string> Told() const {
    std::vector<std::string> told;
    for (const std::string& request : host_.Requests()) {
      if (request.starts_with("ShowStatus") || request.starts_with("ShowMessage")) {
        told.push_back(request);
      }
    }
    return told;
  }

  test::TempDir dir_;
  fs::path link_ = dir_.File("meter");
  std::unique_ptr<SimulatedMeter> meter_;
  RecordingHost host_;
  std::shared_ptr<PortProbe> probe_ = PortProbe::Make();
};

TEST_F(LinkHealth, PollingGoesOnAfterThePortVanishedWhileParked) {
  Plug();
  const auto worker = Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  Tick(*worker);
  ASSERT_EQ(host_.Records().size(), 1u);

  Unplug();
  Tick(*worker);
  EXPECT_EQ(Told(), std::vector<std::string>{kPortLost});
  EXPECT_FALSE(worker->Ended());
  EXPECT_EQ(probe_->closed, probe_->made);  // the lost port is released

  // While the port is gone each tick tries to open it again, without spinning.
  const auto wall_start = std::chrono::steady_clock::now();
  const auto cpu_start = ProcessCpuTime();
  const int made = probe_->made;
  for (int tick = 0; tick < 5; ++tick) {
    Tick(*worker);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the timer's interval
  }
  const auto cpu = ProcessCpuTime() - cpu_start;
  const auto wall = std::chrono::steady_clock::now() - wall_start;
  EXPECT_EQ(probe_->made - made, 5);
  EXPECT_LT(cpu * 10, wall) << "cpu " << cpu.count() << " ns in " << wall.count() << " ns";
  RecordProperty("cpu_per_mille_while_lost", static_cast<int>(cpu * 1000 / wall));

  Plug();
  Tick(*worker);
  ASSERT_EQ(host_.Records().size(), 2u);
  EXPECT_EQ(Told(), (std::vector<std::string>{kPortLost, kPortLost, kPortLost, kPortLost, kPortLost,
                                              kPortLost, kCleared}));
  EXPECT_EQ(meter_->Requests().size(), 1u);
  worker->Stop();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(probe_->closed, probe_->made);
}

TEST_F(LinkHealth, APortThatVanishesDuringAPassIsNoticedInThatTick) {
  Plug();
  const auto worker = Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  Tick(*worker);
  const int reads = probe_->byte_reads;
  worker->Resume();
  ASSERT_TRUE(Eventually([&] { return probe_->byte_reads > reads; }));
  const auto unplugged = std::chrono::steady_clock::now();
  Unplug();
  ASSERT_TRUE(host_.WaitFor(kPortLost));
  RecordProperty("notice_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - unplugged)
                                      .count()));
  ASSERT_TRUE(Eventually([&] { return worker->Parked(); }));
  EXPECT_FALSE(worker->Ended());

  // Back with a meter whose replies are damaged, then with a sound one.
  SimOptions damaged = FastSimOptions();
  damaged.faults.bad_reply_crc = true;
  Plug(std::move(damaged));
  Tick(*worker);
  Plug();
  Tick(*worker);
  EXPECT_EQ(host_.Records().size(), 2u);
  EXPECT_EQ(Told(), (std::vector<std::string>{kPortLost, "ShowStatus bad reply", kCleared}));
  worker->Stop();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
}

TEST_F(LinkHealth, StopWhileThePortIsLostEndsTheWorker) {
  Plug();
  const auto worker = Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  Unplug();
  Tick(*worker);
  ASSERT_EQ(Told(), std::vector<std::string>{kPortLost});
  worker->Stop();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(host_.Requests().back(), "WorkerEnded");
  EXPECT_EQ(probe_->closed, probe_->made);
}

TEST_F(LinkHealth, ANotebookDownloadThatLosesItsPortKeepsItsRows) {
  SimOptions options = FastSimOptions();
  options.state.notebook.assign(512, options.state.live);
  Plug(std::move(options));
  const auto worker = Start(DeviceCommand::ReadNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(host_.WaitFor("Append Блокнот 5"));
  Unplug();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(Told(), std::vector<std::string>{"ShowMessage Возможно не все данные считаны!"});
  const std::size_t rows = host_.Records().size();
  EXPECT_GE(rows, 5u);
  EXPECT_LT(rows, 512u);
  EXPECT_EQ(host_.Records().back().note, "Блокнот " + std::to_string(rows));
}

TEST_F(LinkHealth, AClearThatLosesItsPortSaysTheMeterDoesNotAnswer) {
  SimOptions options = FastSimOptions();
  options.clear_delay = std::chrono::milliseconds(1000);  // still erasing when the port goes
  Plug(std::move(options));
  const auto worker = Start(DeviceCommand::ClearNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return !meter_->Requests().empty(); }));
  Unplug();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(Told(), (std::vector<std::string>{"ShowStatus no ack.",
                                              "ShowMessage no answer from the meter"}));
}

TEST_F(LinkHealth, ANotebookDownloadWithoutAMeterSaysSo) {
  SimOptions silent = FastSimOptions();
  silent.faults.silent = true;
  Plug(std::move(silent));
  const auto worker = Start(DeviceCommand::ReadNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(Told(), std::vector<std::string>{"ShowMessage no answer from the meter"});
}

}  // namespace
}  // namespace ionlog::testing
