// SPDX-License-Identifier: GPL-3.0-or-later
// A worker on the real serial code against the simulated meter over a
// pseudo-terminal, with a recording host and a probe on its ports.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "device/ion_rs_thread.h"
#include "device/sim/simulated_meter.h"
#include "support/eventually.h"
#include "testlib_port_probe.h"
#include "testlib_recording_host.h"

namespace ionlog::testing {

using test::Eventually;

// One tick of the window's timer: resumes the parked worker and waits until it
// has parked again (or ended).
void Tick(TIonRSThread& worker);

struct WorkerRig {
  explicit WorkerRig(SimOptions options);

  WorkerOptions Options() const;
  std::shared_ptr<TIonRSThread> Start(DeviceCommand command, bool parked = false);
  void Tick(TIonRSThread& worker) { testing::Tick(worker); }
  // Requests of ReadMeasurement, ... the meter received.
  int RequestsOf(DeviceCommand command) const;

  SimulatedMeter meter;
  RecordingHost host;
  std::shared_ptr<PortProbe> probe = PortProbe::Make();
};

}  // namespace ionlog::testing
