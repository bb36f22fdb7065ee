// SPDX-License-Identifier: GPL-3.0-or-later
// The polling worker against the simulated meter: the pass pattern, parking,
// stopping, a silent meter, damaged replies, and a row that cannot be stored.
#include <gtest/gtest.h>

#include <stdexcept>

#include "testlib_sim_line.h"
#include "testlib_worker_rig.h"

namespace ionlog::testing {
namespace {

// The end of every worker: port released, progress bar hidden, controls
// unlocked, and then nothing but the notice of the end.
void ExpectCleanEnd(const WorkerRig& rig, TIonRSThread& worker) {
  ASSERT_TRUE(Eventually([&] { return worker.Ended(); }));
  EXPECT_EQ(rig.probe->closed, rig.probe->made);
  const std::vector<std::string> requests = rig.host.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[requests.size() - 3], "HideProgress");
  EXPECT_EQ(requests[requests.size() - 2], "UnlockControls");
  EXPECT_EQ(requests.back(), "WorkerEnded");
  EXPECT_EQ(rig.host.Count("Indicator red"), rig.host.Count("Indicator normal"));
  // An ended worker may still be held: it ignores the window from then on.
  worker.Resume();
  worker.Stop();
  EXPECT_FALSE(worker.Parked());
}

TEST(PollingWorker, StoresFourRowsPerFiveTicks) {
  WorkerRig rig(FastSimOptions());
  const auto worker = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  EXPECT_EQ(rig.host.Requests(), std::vector<std::string>{"LockControls"});
  EXPECT_TRUE(worker->Parked());

  std::vector<int> rows_per_tick;
  for (int tick = 1; tick <= 10; ++tick) {
    const std::size_t before = rig.host.Records().size();
    rig.Tick(*worker);
    rows_per_tick.push_back(static_cast<int>(rig.host.Records().size() - before));
  }
  EXPECT_EQ(rows_per_tick, (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadMeasurement), 8);
  EXPECT_EQ(rig.host.Count("Append shown   "), 8);
  const MeasurementRecord row = rig.host.Records().front();
  EXPECT_EQ(row.ndev, 1234);
  EXPECT_EQ(row.unit, "pX");
  EXPECT_EQ(row.value, "3.50 ");
  EXPECT_EQ(row.dev_date, "14.12.24");
  EXPECT_EQ(row.note, "  ");
  EXPECT_EQ(rig.probe->made, 1);

  worker->Stop();
  ExpectCleanEnd(rig, *worker);
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadMeasurement), 8);
}

TEST(PollingWorker, StopWhileParkedEndsWithoutAnotherExchange) {
  WorkerRig rig(FastSimOptions());
  const auto never_resumed = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(never_resumed);
  never_resumed->Stop();
  ExpectCleanEnd(rig, *never_resumed);
  EXPECT_EQ(rig.probe->purges, 0);

  const auto worker = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  rig.Tick(*worker);
  ASSERT_EQ(rig.host.Records().size(), 1u);
  const int purges = rig.probe->purges;
  worker->Stop();
  ExpectCleanEnd(rig, *worker);
  EXPECT_EQ(rig.host.Records().size(), 1u);
  EXPECT_EQ(rig.probe->purges, purges);
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadMeasurement), 1);
}

TEST(PollingWorker, StopDuringTheHandshakeEndsAtTheNextReadSlot) {
  SimOptions options = FastSimOptions();
  // SYNs too far apart for a second one within 89 reads: the handshake keeps
  // reading 20 ms slots.
  options.syn_interval = std::chrono::milliseconds(2500);
  WorkerRig rig(std::move(options));
  const auto worker = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  worker->Resume();
  ASSERT_TRUE(Eventually([&] { return rig.probe->last_read_timeout_ms == 20; }));
  const int reads = rig.probe->byte_reads;
  worker->Stop();
  ExpectCleanEnd(rig, *worker);
  // The read under way and perhaps one that began meanwhile; no further slot.
  EXPECT_LE(rig.probe->byte_reads - reads, 2);
  EXPECT_TRUE(rig.meter.Requests().empty());
  EXPECT_TRUE(rig.host.Records().empty());
}

TEST(PollingWorker, SilentMeterGetsFourPassesThenWaitsForTheNextTick) {
  SimOptions options = FastSimOptions();
  options.faults.silent = true;
  WorkerRig rig(std::move(options));
  const auto worker = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  worker->Resume();
  // Ticks that find the worker busy are dropped.
  ASSERT_TRUE(Eventually([&] { return rig.probe->purges >= 2; }));
  worker->Resume();
  worker->Resume();
  ASSERT_TRUE(Eventually([&] { return worker->Parked(); }));
  EXPECT_EQ(rig.probe->purges, 4);       // one handshake per pass, nothing sent
  EXPECT_EQ(rig.probe->byte_reads, 12);  // three 900 ms first reads per handshake
  EXPECT_EQ(rig.host.Count("Indicator red"), 0);
  // Panel 1 says so; no row was ever stored, so there is no time to name.
  EXPECT_EQ(rig.host.Requests(),
            (std::vector<std::string>{"LockControls", "ShowStatus no answer"}));
  worker->Stop();
  ExpectCleanEnd(rig, *worker);
}

TEST(PollingWorker, ADamagedReplyStoresNoRow) {
  SimOptions options = FastSimOptions();
  options.faults.bad_reply_crc = true;
  WorkerRig rig(std::move(options));
  const auto worker = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  rig.Tick(*worker);
  rig.Tick(*worker);
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadMeasurement), 2);
  EXPECT_TRUE(rig.host.Records().empty());
  EXPECT_EQ(rig.host.Count("Indicator red"), 2);
  worker->Stop();
  ExpectCleanEnd(rig, *worker);
}

TEST(PollingWorker, ARowThatCannotBeStoredEndsThePolling) {
  WorkerRig rig(FastSimOptions());
  int appends = 0;
  rig.host.on_append = [&](const MeasurementRecord&) {
    if (++appends == 2) throw std::runtime_error("Field not found: NOTE");
  };
  const auto worker = rig.Start(DeviceCommand::ReadMeasurement, true);
  ASSERT_TRUE(worker);
  rig.Tick(*worker);
  worker->Resume();
  ExpectCleanEnd(rig, *worker);
  EXPECT_EQ(rig.host.Records().size(), 1u);
  EXPECT_EQ(rig.host.Count("ShowMessage Field not found: NOTE"), 1);
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ReadMeasurement), 2);
}

TEST(WorkerCreation, APortThatCannotBeOpenedEndsTheApplication) {
  WorkerRig rig(FastSimOptions());
  const auto worker = TIonRSThread::StartWorker(rig.host, true, 9600, "/dev/ionlog-no-such-port",
                                                DeviceCommand::ReadMeasurement, rig.Options());
  EXPECT_FALSE(worker);
  EXPECT_EQ(rig.host.Requests(),
            (std::vector<std::string>{"LockControls",
                                      "ShowMessage Error 10.12\nNo such file or directory — no "
                                      "such device; check the port name and that the adapter "
                                      "is plugged in",
                                      "RequestApplicationEnd"}));
  EXPECT_EQ(rig.probe->closed, 1);
}

TEST(WorkerCreation, APortThatCannotBeConfiguredUnlocksTheControls) {
  WorkerRig rig(FastSimOptions());
  rig.probe->fail_configure = true;
  const auto worker = rig.Start(DeviceCommand::ReadNotebook);
  EXPECT_FALSE(worker);
  EXPECT_EQ(rig.host.Requests(),
            (std::vector<std::string>{"LockControls", "ShowStatus BaudRate Error",
                                      "ShowMessage Не могу открыть " + rig.meter.SlavePath(),
                                      "UnlockControls"}));
  EXPECT_EQ(rig.probe->closed, 1);
  EXPECT_TRUE(rig.meter.Requests().empty());
}

}  // namespace
}  // namespace ionlog::testing
