// SPDX-License-Identifier: GPL-3.0-or-later
// The polling worker and the downloads when the meter's port vanishes (the
// master of its pseudo-terminal closes) and comes back under the same link
// name (a new pseudo-terminal linked where the old one was).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/link_health.h"
#include "support/files.h"
#include "testlib_pty.h"
#include "testlib_sim_line.h"
#include "testlib_worker_rig.h"

namespace ionlog::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPortLost = "ShowStatus port lost";
const std::string kCleared = "ShowStatus  ";
const std::string kPortBack = "ShowStatus port back";

class LinkHealth : public ::testing::Test {
 protected:
  void TearDown() override { meter_.reset(); }

  // A meter appears behind the link name.
  void Plug(SimOptions options = FastSimOptions()) {
    meter_ = std::make_unique<SimulatedMeter>(std::move(options));
    fs::remove(link_);
    fs::create_symlink(meter_->SlavePath(), link_);
  }
  // The meter's device goes away, and its link with it: a pseudo-terminal
  // another test opens may get the freed device name the link still names.
  void Unplug() {
    meter_.reset();
    fs::remove(link_);
  }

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

  // While the port is gone each tick tries to open it once again: the worker
  // does not spin on the missing port, within a pass or between passes.
  const int made = probe_->made;
  for (int tick = 1; tick <= 5; ++tick) {
    Tick(*worker);
    EXPECT_EQ(probe_->made - made, tick);
  }
  EXPECT_EQ(Told(), std::vector<std::string>{kPortLost});

  Plug();
  Tick(*worker);
  ASSERT_EQ(host_.Records().size(), 2u);
  EXPECT_EQ(Told(), (std::vector<std::string>{kPortLost, kPortBack, kCleared}));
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
  EXPECT_EQ(Told(),
            (std::vector<std::string>{kPortLost, kPortBack, "ShowStatus bad reply", kCleared}));
  worker->Stop();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
}

TEST_F(LinkHealth, APortSilentForTwoTicksIsOpenedAgainAtTheNext) {
  // The adapter's old device stays open and says nothing, as the handle of a
  // replugged USB adapter does under Windows; behind the link name the meter
  // answers again.
  SimOptions silent = FastSimOptions();
  silent.faults.silent = true;
  Plug(std::move(silent));
  const auto worker = Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  Tick(*worker);
  Tick(*worker);
  EXPECT_EQ(probe_->made, 1);
  const std::unique_ptr<SimulatedMeter> left_behind = std::move(meter_);
  Plug();
  Tick(*worker);
  EXPECT_EQ(probe_->made, 2);
  ASSERT_EQ(host_.Records().size(), 1u);
  const std::string no_answer = "ShowStatus no answer";  // at each silent tick
  EXPECT_EQ(Told(), (std::vector<std::string>{no_answer, no_answer, kCleared}));
  worker->Stop();
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(probe_->closed, probe_->made);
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
  const std::size_t rows = host_.Records().size();
  const std::string count = std::to_string(rows);
  EXPECT_EQ(Told(), (std::vector<std::string>{
                        "ShowMessage Возможно не все данные считаны!",
                        "ShowStatus " + count + " blocks read, " + count + " rows stored"}));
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

// What the worker tells of the link as passes end and it parks: each step is
// a pass's outcome (its row's time when stored) or a park, and the texts
// shown then, as the console prints them.
TEST(LinkHealthTexts, ByTheSequenceOfPassesAndParks) {
  using O = PassOutcome;
  struct Step {
    bool park;  // a park after the last pass; else a pass with this outcome
    O outcome;
    const char* row_time;
  };
  const auto pass = [](O outcome, const char* row_time = "") {
    return Step{false, outcome, row_time};
  };
  const auto park = [](O outcome) { return Step{true, outcome, ""}; };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> texts;
  } cases[] = {
      {"no answer before the first row", {pass(O::kNoReply), park(O::kNoReply)}, {"no answer"}},
      {"no answer since the last stored row, once per tick, not again at the extra park",
       {pass(O::kStored, "10:00:00"), park(O::kStored), pass(O::kNoReply), park(O::kNoReply),
        park(O::kNoReply), pass(O::kNoReply), park(O::kNoReply), pass(O::kStored, "10:00:30"),
        park(O::kStored)},
       {"no answer since 10:00:00", "no answer since 10:00:00", " "}},
      {"passes without the link are told at the park that ends them",
       {pass(O::kStored, "09:59:50"), park(O::kStored), pass(O::kNoLink), pass(O::kNoLink),
        park(O::kNoLink)},
       {"no answer since 09:59:50"}},
      {"port lost once, port back once",
       {pass(O::kStored, "10:00:00"), park(O::kStored), pass(O::kPortLost), park(O::kPortLost),
        pass(O::kPortLost), park(O::kPortLost), pass(O::kPortLost), park(O::kPortLost),
        pass(O::kStored, "10:00:40"), park(O::kStored)},
       {"port lost", "port back", " "}},
      {"back to a meter that does not answer yet, then lost again",
       {pass(O::kPortLost), park(O::kPortLost), pass(O::kNoReply), park(O::kNoReply),
        pass(O::kPortLost), park(O::kPortLost)},
       {"port lost", "port back", "no answer", "port lost"}},
      {"a stop while the port is lost says nothing more",
       {pass(O::kPortLost), park(O::kPortLost), pass(O::kStopped)},
       {"port lost"}},
      {"a bad reply, cleared by the next row",
       {pass(O::kDamagedReply), park(O::kDamagedReply), pass(O::kStored, "10:01:00"),
        park(O::kStored)},
       {"bad reply", " "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ionlog::LinkHealth health;
    std::vector<std::string> texts;
    for (const Step& step : c.steps) {
      if (step.park) {
        if (const auto text = health.Parking(step.outcome)) texts.push_back(*text);
      } else {
        for (std::string& text : health.PassEnded({step.outcome, step.row_time})) {
          texts.push_back(std::move(text));
        }
      }
    }
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
}  // namespace ionlog::testing
