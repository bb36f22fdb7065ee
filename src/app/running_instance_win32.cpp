// SPDX-License-Identifier: GPL-3.0-or-later
// Handing over to the running window with the system's own means: the claim
// of platform/window_claim.h, the later start bringing the window forward
// itself (Windows lets only the program the user just started take the
// foreground).
#include <QWidget>
#include <chrono>

#include "app/running_instance.h"
#include "platform/window_claim.h"

namespace ionlog {

QString RunningInstanceName(const std::string& settings_path) {
  return RunningInstanceKey(settings_path);
}

struct RunningInstance::Impl {
  std::unique_ptr<WindowClaim> claim;
};

RunningInstance::RunningInstance(const std::string& settings_path)
    : impl_(std::make_unique<Impl>()) {
  const std::string key = RunningInstanceName(settings_path).toStdString();
  impl_->claim = WindowClaim::Take(key);
  if (!impl_->claim) {
    BringClaimedWindowForward(key, std::chrono::seconds(10));
    handed_over_ = true;
  }
}

RunningInstance::~RunningInstance() = default;

void RunningInstance::Serve(QWidget& window) {
  if (impl_->claim) impl_->claim->SetWindow(static_cast<std::uintptr_t>(window.winId()));
}

}  // namespace ionlog
