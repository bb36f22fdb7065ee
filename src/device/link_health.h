// SPDX-License-Identifier: GPL-3.0-or-later
// What panel 1 says of the link while polling: a tick's failure once, when the
// worker parks ("no answer since <TIME of the last stored row>", "bad reply");
// "port lost" once until the port is back, then "port back"; a blank once a
// row is stored after a failure was shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/device_operations.h"

namespace ionlog {

// Panel 1's text when a lost port can be used again.
extern const char kPortBackStatus[];

class LinkHealth {
 public:
  // The texts to show, in order, once a pass has ended.
  std::vector<std::string> PassEnded(const PassResult& pass);
  // The text to show as the worker parks after a pass with this outcome;
  // nothing when that pass was told of at an earlier park.
  std::optional<std::string> Parking(PassOutcome last_pass);

 private:
  std::string last_row_time_;
  bool failure_shown_ = false;  // panel 1 shows a failure or "port back"
  bool pass_told_ = false;      // the last pass's failure has been told
  bool port_lost_ = false;      // "port lost" was told and the port is not back
};

}  // namespace ionlog
