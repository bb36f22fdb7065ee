// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publisher: follows the current data file while the settings
// say so. Built without the MQTT library it refuses to be turned on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/publish_settings.h"
#include "storage/measurement_table.h"

namespace ionlog {

// The bench name used when none is set (the host name).
std::string DefaultBenchName();
// What is wrong with the settings, empty when they can be used.
std::string PublishSettingsProblem(const PublishSettings& settings);
// Whether the address names a user whose password nothing gives: no password
// file, no IONLOG_MQTT_PASSWORD, none kept by the system, none typed.
bool PublishPasswordMissing(const PublishSettings& settings);
// Has the system keep the password of the address's user. Throws
// std::runtime_error saying why it could not.
void RememberPublishPassword(const PublishSettings& settings);
// Whether this session can keep passwords at all.
bool PublishPasswordCanBeRemembered();

class WindowPublishing {
 public:
  // news is called on the publisher's thread with connection news and, while
  // rows wait for the central store's receipts, how many.
  explicit WindowPublishing(std::function<void(const std::string&)> news);
  ~WindowPublishing();
  WindowPublishing(const WindowPublishing&) = delete;
  WindowPublishing& operator=(const WindowPublishing&) = delete;

  // Starts, restarts or stops publishing table's file by the settings.
  // Throws std::runtime_error when they cannot be used.
  void Apply(const PublishSettings& settings, MeasurementTable& table);
  // Rows of the data file not yet in the central store (0 when not publishing),
  // and the same in words.
  std::int64_t Undelivered() const;
  std::string WaitingText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ionlog
