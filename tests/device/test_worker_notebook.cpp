// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook download and the notebook clear against the simulated meter.
#include <gtest/gtest.h>

#include "device/sim/meter_state.h"
#include "testlib_sim_line.h"
#include "testlib_worker_rig.h"

namespace ionlog::testing {
namespace {

// Runs notebook workers against a simulated meter and judges them by their traces: the stored
// rows, the ordered requests to the host, and the ACKs counted at the port and at the meter. Each
// test sets the meter's contents and faults first, since WorkerRig takes the options when it is
// built. It then starts a worker and waits for Ended() before reading the counts, which may still
// change until then.
const std::string kNotAllRead = "ShowMessage Возможно не все данные считаны!";

// A meter whose notebook holds records readings, all on channel 3 in mV.
SimOptions NotebookOptions(int records) {
  SimOptions options = FastSimOptions();
  MeterReading reading = options.state.live;
  reading.channel = 3;
  reading.unit = 2;
  // With unit 2 this value is stored as the text -12.5 with a trailing blank, which the full
  // download checks on its last row.
  reading.value = -12.5f;
  // The records are identical copies, so rows can be told apart only by the block number in their
  // note.
  options.state.notebook.assign(records, reading);
  return options;
}

std::vector<std::string> Notes(const RecordingHost& host) {
  std::vector<std::string> notes;
  for (const MeasurementRecord& record : host.Records()) notes.push_back(record.note);
  return notes;
}

// Both ends are included. Blocks count from 1, so the default skipped value of 0 leaves none out;
// 1, 10, 4 gives nine notes, 1 to 3 and 5 to 10.
std::vector<std::string> NumberedNotes(int from, int to, int skipped = 0) {
  std::vector<std::string> notes;
  for (int block = from; block <= to; ++block) {
    if (block != skipped) notes.push_back("Блокнот " + std::to_string(block));
  }
  return notes;
}

TEST(NotebookWorker, FullNotebookStepsThirtyTwoTimesWithoutWarning) {
  WorkerRig rig(NotebookOptions(512));
  const auto worker = rig.Start(DeviceCommand::ReadNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }, std::chrono::seconds(120)));
  // One step stands for 16 blocks: 512 / 16 = 32.
  EXPECT_EQ(rig.host.Count("ProgressStep"), 32);
  EXPECT_EQ(rig.host.Count(kNotAllRead), 0);
  // The last ACK leaves before the port closes.
  EXPECT_EQ(rig.probe->acks_sent, 512);
  // The meter counts what has arrived, which can trail the worker's end, so this count is awaited
  // while the port's own count is read at once.
  EXPECT_TRUE(Eventually([&] { return rig.meter.AcksReceived() == 512; }, std::chrono::seconds(5)));
  EXPECT_EQ(Notes(rig.host), NumberedNotes(1, 512));
  EXPECT_EQ(rig.host.Count("Append Блокнот 512"), 1);  // rows are stored, not shown
  EXPECT_EQ(rig.host.Count("ShowStatus 512 blocks read, 512 rows stored"), 1);
  const MeasurementRecord last = rig.host.Records().back();
  EXPECT_EQ(last.chan, 3);
  EXPECT_EQ(last.value, "-12.5 ");
  const std::vector<std::string> requests = rig.host.Requests();
  EXPECT_EQ(requests[0], "LockControls");
  EXPECT_EQ(requests[1], "ShowProgress");
  // The WorkerEnded notice comes last, which puts the unlocking second from the end.
  EXPECT_EQ(requests[requests.size() - 2], "UnlockControls");
  EXPECT_EQ(rig.probe->closed, 1);
}

TEST(NotebookWorker, ABlockWithABadRecordCrcIsAcknowledgedWithoutARow) {
  SimOptions options = NotebookOptions(10);
  options.faults.bad_record_crc_block = 4;
  WorkerRig rig(std::move(options));
  const auto worker = rig.Start(DeviceCommand::ReadNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }, std::chrono::seconds(120)));
  // Empty slots 11 to 512 are acknowledged too and store nothing.
  EXPECT_EQ(Notes(rig.host), NumberedNotes(1, 10, 4));
  // The total covers nine stored blocks, the damaged block 4 and 502 empty slots.
  EXPECT_EQ(rig.probe->acks_sent, 512);
  EXPECT_EQ(rig.host.Count(kNotAllRead), 0);
}

TEST(NotebookWorker, AMeterThatStopsAfterBlock40LeavesTheWarning) {
  SimOptions options = NotebookOptions(100);
  // The meter falls silent with 60 of its 100 records unsent, so the break comes in the middle of
  // real data, not among empty slots.
  options.faults.notebook_stop_after = 40;
  WorkerRig rig(std::move(options));
  const auto worker = rig.Start(DeviceCommand::ReadNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }));
  EXPECT_EQ(Notes(rig.host), NumberedNotes(1, 40));
  EXPECT_EQ(rig.host.Count(kNotAllRead), 1);
  // 40 blocks complete two steps of 16; the remaining 8 do not make a third.
  EXPECT_EQ(rig.host.Count("ProgressStep"), 2);
  EXPECT_EQ(rig.probe->acks_sent, 40);  // block 41 never came, nothing acknowledged it
  EXPECT_EQ(rig.host.Count("ShowStatus 40 blocks read, 40 rows stored"), 1);
  EXPECT_EQ(rig.meter.AcksReceived(), 40);
  // Equal counts mean that the broken exchange did not leave the indicator red.
  EXPECT_EQ(rig.host.Count("Indicator red"), rig.host.Count("Indicator normal"));
  const std::vector<std::string> requests = rig.host.Requests();
  EXPECT_EQ(requests[requests.size() - 2], "UnlockControls");
}

TEST(ClearWorker, NoAckThreeTimes) {
  SimOptions options = FastSimOptions();
  options.faults.no_clear_ack = true;
  WorkerRig rig(std::move(options));
  const auto worker = rig.Start(DeviceCommand::ClearNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }, std::chrono::seconds(60)));
  EXPECT_EQ(rig.host.Count("ShowStatus no ack."), 3);
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ClearNotebook), 3);
  const std::vector<std::string> requests = rig.host.Requests();
  // Only HideProgress, UnlockControls and WorkerEnded follow the third message, so giving up adds
  // no further status.
  EXPECT_EQ(requests[requests.size() - 4], "ShowStatus no ack.");
  EXPECT_EQ(rig.probe->closed, 1);
}

TEST(ClearWorker, AckAtTheSecondAttempt) {
  WorkerRig rig(FastSimOptions());
  // Only the first acknowledgement is lost, so the command is sent twice and the second attempt
  // succeeds.
  rig.probe->lose_acks = 1;
  const auto worker = rig.Start(DeviceCommand::ClearNotebook);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(Eventually([&] { return worker->Ended(); }, std::chrono::seconds(60)));
  std::vector<std::string> statuses;
  for (const std::string& request : rig.host.Requests()) {
    if (request.starts_with("ShowStatus")) statuses.push_back(request);
  }
  // Comparing the whole list fixes the order too: the success must overwrite the earlier message
  // with a blank status.
  EXPECT_EQ(statuses, (std::vector<std::string>{"ShowStatus no ack.", "ShowStatus  "}));
  EXPECT_EQ(rig.RequestsOf(DeviceCommand::ClearNotebook), 2);
}

}  // namespace
}  // namespace ionlog::testing
