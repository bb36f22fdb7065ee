// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publisher in a build without the MQTT library.
#include <stdexcept>

#include "app/window_publishing.h"

namespace ionlog {

namespace {
// Gives the window the same functions and class when the program has no publishing, so its callers
// stay unchanged. Enabling it fails with the text below; the other calls give fixed answers and
// touch neither settings nor table.
constexpr char kUnavailable[] = "This ionlog was built without publishing (IONLOG_CENTRAL).";
}  // namespace

std::string DefaultBenchName() { return "bench"; }

std::string PublishSettingsProblem(const PublishSettings&) { return kUnavailable; }

bool PublishPasswordMissing(const PublishSettings&) { return false; }

void RememberPublishPassword(const PublishSettings&) { throw std::runtime_error(kUnavailable); }

bool PublishPasswordCanBeRemembered() { return false; }

struct WindowPublishing::Impl {};

// impl_ stays null, which holds as long as no member here reads it.
WindowPublishing::WindowPublishing(std::function<void(const std::string&)>) {}

WindowPublishing::~WindowPublishing() = default;

void WindowPublishing::Apply(const PublishSettings& settings, MeasurementTable&) {
  // Settings that leave publishing off pass silently, so callers can apply them in either build.
  if (settings.enabled) throw std::runtime_error(kUnavailable);
}

std::int64_t WindowPublishing::Undelivered() const { return 0; }

std::string WindowPublishing::WaitingText() const { return {}; }

}  // namespace ionlog
