// SPDX-License-Identifier: GPL-3.0-or-later
// The worker test rig.
#include "testlib_worker_rig.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace ionlog::testing {

// Runs a worker against the simulated meter: Start passes it the recording host, the meter's slave
// path and options carrying the probe's port factory, and Tick moves a parked worker one step on.
WorkerRig::WorkerRig(SimOptions options) : meter(std::move(options)) {}

WorkerOptions WorkerRig::Options() const { return {{".", ":"}, probe->Factory()}; }

std::shared_ptr<TIonRSThread> WorkerRig::Start(DeviceCommand command, bool parked) {
  return TIonRSThread::StartWorker(host, parked, 9600, meter.SlavePath(), command, Options());
}

void Tick(TIonRSThread& worker) {
  // A failed ASSERT leaves only this function; the calling test runs on, marked as failed.
  ASSERT_TRUE(worker.Parked());
  worker.Resume();
  ASSERT_TRUE(Eventually([&] { return worker.Parked() || worker.Ended(); }));
}

int WorkerRig::RequestsOf(DeviceCommand command) const {
  int count = 0;
  for (const CommandFrame& frame : meter.Requests()) {
    // Byte 2 of a request frame is compared with the command's code.
    if (frame[2] == static_cast<std::uint8_t>(command)) ++count;
  }
  return count;
}

}  // namespace ionlog::testing
