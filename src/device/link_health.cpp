// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/link_health.h"

namespace ionlog {

// Turns pass outcomes into status texts, using flags to avoid repeating a failure. PassEnded must
// follow each pass, because it re-arms Parking, which reports that pass's failure.
const char kPortBackStatus[] = "port back";

std::vector<std::string> LinkHealth::PassEnded(const PassResult& pass) {
  pass_told_ = false;
  std::vector<std::string> texts;
  // A stopped pass does not prove that the port works again, so the loss stays noted.
  if (port_lost_ && pass.outcome != PassOutcome::kPortLost &&
      pass.outcome != PassOutcome::kStopped) {
    port_lost_ = false;
    texts.push_back(kPortBackStatus);
    // Lets a stored pass blank "port back" too, even within this same call.
    failure_shown_ = true;
  }
  if (pass.outcome == PassOutcome::kStored) {
    last_row_time_ = pass.row_time;
    if (failure_shown_) texts.push_back(kClearedStatus);
    failure_shown_ = false;
  }
  return texts;
}

std::optional<std::string> LinkHealth::Parking(PassOutcome last_pass) {
  if (pass_told_) return std::nullopt;
  pass_told_ = true;
  if (last_pass == PassOutcome::kPortLost) {
    if (port_lost_) return std::nullopt;
    port_lost_ = true;
  }
  std::optional<std::string> text = FailedTickStatus(last_pass, last_row_time_);
  if (text) failure_shown_ = true;
  return text;
}

}  // namespace ionlog
