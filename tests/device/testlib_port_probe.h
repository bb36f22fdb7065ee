// Watches the real serial ports a worker makes: how many were opened and
// closed, how many handshakes began (each purges first), and lets a test make
// the line settings fail or skip the protocol's long pauses.
#pragma once

#include <atomic>
#include <memory>

#include "device/ion_rs_thread.h"

namespace ionlog::testing {

class PortProbe : public std::enable_shared_from_this<PortProbe> {
 public:
  static std::shared_ptr<PortProbe> Make() { return std::shared_ptr<PortProbe>(new PortProbe); }

  // Makes the platform's ports, each wrapped so that this probe sees it.
  SerialPortFactory Factory();

  std::atomic<int> made{0};
  std::atomic<int> closed{0};  // ports released (opened or not)
  std::atomic<int> purges{0};
  std::atomic<int> byte_reads{0};
  std::atomic<bool> fail_configure{false};
  std::atomic<bool> skip_pauses{false};

 private:
  PortProbe() = default;
};

}  // namespace ionlog::testing
